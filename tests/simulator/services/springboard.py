"""springboardservices: app icons as PNG data (getIconPNGData), and a few read-only requests."""

from services import PlistService, service


@service("com.apple.springboardservices")
class SpringBoard(PlistService):
    log_name = "springboardservices"
    request_key = "command"
    binary_replies = True

    def on_getIconPNGData(self, message):
        handled, reply = self.injected("springboardservices.getIconPNGData", {})
        if handled:
            return reply
        icon = self.device.icons.get(message.get("bundleId"))
        return {"pngData": icon if isinstance(icon, bytes) else b""}

    def on_getInterfaceOrientation(self, message):
        return {"interfaceOrientation": 1}

    def unknown(self, message):
        return {"error": "UnknownCommand"}
