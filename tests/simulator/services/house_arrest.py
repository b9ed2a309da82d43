"""com.apple.mobile.house_arrest: vends an app's container ("VendContainer") or its shared
documents ("VendDocuments"), then speaks AFC over the same connection.

The request is a length-prefixed plist {"Command": ..., "Identifier": bundle id}; the answer is
{"Status": "Complete"} or {"Error": ...}: "ApplicationLookupFailed" for an app the device does not
have (not among "apps", and no scripted container), "InstallationLookupFailed" for the documents
of an app that does not share files (UIFileSharingEnabled). After "Complete" the connection carries
AFC packets on the tree "container:<bundle id>"; VendDocuments shows only its "Documents" folder.
Scripted failures: "house_arrest.VendContainer", "house_arrest.VendDocuments" (error, close, raw,
times), then the AFC keys of services/afc.py.
"""

import filetree
import framing
from services import PlistService, service
from services.afc import AfcSession


@service("com.apple.mobile.house_arrest")
class HouseArrest(PlistService):
    log_name = "house_arrest"
    request_key = "Command"

    def run(self):
        while True:
            try:
                message = framing.read_plist_message(self.sock)
            except framing.ConnectionClosed:
                return
            if not isinstance(message, dict):
                self.log("<not a dict>", message)
                return
            command = str(message.get("Command"))
            self.log(command, message)
            if command not in ("VendContainer", "VendDocuments"):
                if not self.send({"Error": "UnknownCommand"}):
                    return
                continue
            handled, reply = self.injected("house_arrest." + command, {})
            if handled:
                if reply is None or not self.send(reply):
                    return
                if getattr(self, "closing", False):
                    return
                continue
            bundle = message.get("Identifier")
            error = self.refusal(command, bundle)
            if error:
                if not self.send({"Error": error}):
                    return
                continue
            if not self.send({"Status": "Complete"}):
                return
            documents = command == "VendDocuments"
            label = ("documents:" if documents else "container:") + bundle
            AfcSession(self, filetree.tree(self.device, "container:" + bundle), label, documents).serve()
            return

    def refusal(self, command, bundle):
        if not isinstance(bundle, str) or not bundle:
            return "MissingIdentifier"
        app = next((a for a in self.device.apps
                    if isinstance(a, dict) and a.get("CFBundleIdentifier") == bundle), None)
        if filetree.tree(self.device, "container:" + bundle) is None:
            return "ApplicationLookupFailed"
        if command == "VendDocuments" and app is not None and not app.get("UIFileSharingEnabled"):
            return "InstallationLookupFailed"
        return None
