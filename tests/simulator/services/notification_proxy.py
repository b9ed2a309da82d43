"""notification_proxy: the host observes notification names; the device relays them.

A test makes the device post a notification with the control command "notify"."""

import threading

from services import PlistService, service


@service("com.apple.mobile.notification_proxy", "com.apple.mobile.insecure_notification_proxy")
class NotificationProxy(PlistService):
    log_name = "notification_proxy"
    request_key = "Command"

    def __init__(self, device, sock, name):
        super().__init__(device, sock, name)
        self.observed = set()
        self.send_lock = threading.Lock()
        device.add_observer(self)

    def run(self):
        try:
            super().run()
        finally:
            self.device.remove_observer(self)

    def send(self, reply):
        with self.send_lock:
            return super().send(reply)

    def on_ObserveNotification(self, message):
        self.observed.add(message.get("Name"))
        return None

    def on_PostNotification(self, message):
        return None

    def on_Shutdown(self, message):
        self.closing = True
        return {"Command": "ProxyDeath"}

    def relay(self, name):
        """Called from the control thread: passes a notification on when it is observed."""
        if name in self.observed:
            self.send({"Command": "RelayNotification", "Name": name})
