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
from services import PlistService, service
from services.afc import AfcSession


@service("com.apple.mobile.house_arrest")
class HouseArrest(PlistService):
    log_name = "house_arrest"
    request_key = "Command"

    def on_VendContainer(self, message):
        return self.vend(message, documents=False)

    def on_VendDocuments(self, message):
        return self.vend(message, documents=True)

    def unknown(self, message):
        return {"Error": "UnknownCommand"}

    def vend(self, message, documents):
        command = message.get("Command")
        handled, reply = self.injected("house_arrest." + command, {})
        if handled:
            return reply
        bundle = message.get("Identifier")
        error = self.refusal(documents, bundle)
        if error:
            return {"Error": error}
        if not self.send({"Status": "Complete"}):
            self.closing = True
            return None
        # From here on the connection speaks AFC until the host leaves.
        label = ("documents:" if documents else "container:") + bundle
        AfcSession(self, filetree.tree(self.device, "container:" + bundle), label, documents).serve()
        self.closing = True
        return None

    def refusal(self, documents, bundle):
        if not isinstance(bundle, str) or not bundle:
            return "MissingIdentifier"
        if filetree.tree(self.device, "container:" + bundle) is None:
            return "ApplicationLookupFailed"
        app = next((a for a in self.device.apps
                    if isinstance(a, dict) and a.get("CFBundleIdentifier") == bundle), None)
        if documents and app is not None and not app.get("UIFileSharingEnabled"):
            return "InstallationLookupFailed"
        return None
