"""notification_proxy: the host observes notification names and posts its own; the device relays
its notifications to the observers.

A test makes the device post a notification with the control command "notify" (or a
mobilebackup2 scenario step). The host's posts (the sync notifications of a backup:
syncWillStart, syncLockRequest, syncDidStart, syncDidFinish) are logged as "PostNotification";
the device script's "notifications": {"on_post": {name: [names...]}} makes the device answer a
post with notifications of its own (a user who cancels the sync on the device: on_post
"com.apple.itunes-mobdev.syncLockRequest" -> ["com.apple.itunes-client.syncCancelRequest"]), and
"on_observe" the same as soon as the host observes a name."""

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
        name = message.get("Name")
        self.observed.add(name)
        for answer in ((self.device.script.get("notifications") or {}).get("on_observe") or {}).get(name, []):
            self.device.notify(answer)
        return None

    def on_PostNotification(self, message):
        answers = ((self.device.script.get("notifications") or {}).get("on_post") or {}).get(message.get("Name"), [])
        for name in answers:
            self.device.notify(name)
        return None

    def on_Shutdown(self, message):
        self.closing = True
        return {"Command": "ProxyDeath"}

    def relay(self, name):
        """Called from the control thread: passes a notification on when it is observed."""
        if name in self.observed:
            self.send({"Command": "RelayNotification", "Name": name})
