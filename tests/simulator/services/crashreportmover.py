"""com.apple.crashreportmover: the device gathers its crash logs into the area that
com.apple.crashreportcopymobile shows, and says "ping" when it is done.

The script's settings choose how it answers (settings "crash_mover"):
  "ping"     (the default) the four bytes "ping", then the connection stays until the host leaves
  "silent"   nothing at all: the host's waits for the ping time out
  "close"    the connection is closed at once
Each connection is logged as service "crashreportmover", request "Connect".
"""

from services import Service, service


@service("com.apple.crashreportmover")
class CrashReportMover(Service):
    log_name = "crashreportmover"

    def run(self):
        mode = str(self.device.settings.get("crash_mover", "ping"))
        self.log("Connect", {"mode": mode})
        if mode == "close":
            return
        if mode == "ping":
            try:
                self.sock.sendall(b"ping")
            except OSError:
                return
        # Until the host closes the connection.
        while True:
            try:
                if not self.sock.recv(4096):
                    return
            except OSError:
                return
