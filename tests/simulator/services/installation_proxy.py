"""installation_proxy: Browse lists the apps in pages, as a device does; Lookup; Uninstall
removes an app with its container, reporting its progress as a device does.

Settings of the device script: browse_page_size (apps per page, default 5) and endless_browse
(true: pages never end, for hosts that must not wait forever)."""

import filetree
from services import PlistService, service


@service("com.apple.mobile.installation_proxy")
class InstallationProxy(PlistService):
    log_name = "installation_proxy"
    request_key = "Command"

    def error_reply(self, error):
        return {"Status": "Complete", "Error": error, "ErrorDescription": "simulated failure"}

    def matching_apps(self, options):
        wanted = options.get("ApplicationType", "Any")
        apps = [app for app in self.device.apps
                if wanted in ("Any", None) or app.get("ApplicationType", "User") == wanted]
        attributes = options.get("ReturnAttributes")
        if isinstance(attributes, list):
            apps = [{key: value for key, value in app.items() if key in attributes} for app in apps]
        return apps

    def on_Browse(self, message):
        handled, reply = self.injected("installation_proxy.Browse", {})
        if handled:
            return reply
        options = message.get("ClientOptions") or {}
        apps = self.matching_apps(options if isinstance(options, dict) else {})
        page = max(1, int(self.device.settings.get("browse_page_size", 5)))
        endless = bool(self.device.settings.get("endless_browse"))
        index = 0
        while index < len(apps) or endless:
            chunk = apps[index:index + page] if apps else []
            if endless and not chunk:
                chunk = apps[:page] or [{"CFBundleIdentifier": "com.example.endless"}]
            status = {"Status": "BrowsingApplications", "CurrentIndex": index,
                      "CurrentAmount": len(chunk), "Amount": len(apps), "CurrentList": chunk}
            if not self.send(status):
                return None
            index += len(chunk)
        return {"Status": "Complete"}

    def on_Lookup(self, message):
        options = message.get("ClientOptions") or {}
        ids = options.get("BundleIDs")
        apps = self.matching_apps(options)
        result = {app.get("CFBundleIdentifier"): app for app in apps
                  if not ids or app.get("CFBundleIdentifier") in ids}
        return {"Status": "Complete", "LookupResult": result}

    def on_Uninstall(self, message):
        handled, reply = self.injected("installation_proxy.Uninstall", {})
        if handled:
            return reply
        bundle = message.get("ApplicationIdentifier")
        present = [app for app in self.device.apps if app.get("CFBundleIdentifier") == bundle]
        for status, percent in (("RemovingApplication", 50), ("GeneratingApplicationMap", 90)):
            if not self.send({"Status": status, "PercentComplete": percent}):
                return None
        if present:
            self.device.apps[:] = [app for app in self.device.apps if app.get("CFBundleIdentifier") != bundle]
            filetree.forget(self.device, "container:%s" % bundle)
            self.device.notify("com.apple.mobile.application_uninstalled")
        return {"Status": "Complete"}
