"""diagnostics_relay: sleep, restart, shutdown and diagnostics by type (GasGauge ...)."""

from services import PlistService, service


@service("com.apple.mobile.diagnostics_relay", "com.apple.iosdiagnostics.relay")
class DiagnosticsRelay(PlistService):
    log_name = "diagnostics_relay"

    def answer(self, request, fields):
        handled, reply = self.injected("diagnostics_relay." + request, {})
        if handled:
            return reply
        result = {"Status": "Success"}
        result.update(fields)
        return result

    def error_reply(self, error):
        return {"Status": error}

    def on_Sleep(self, message):
        return self.answer("Sleep", {})

    def on_Restart(self, message):
        return self.answer("Restart", {})

    def on_Shutdown(self, message):
        return self.answer("Shutdown", {})

    def on_Goodbye(self, message):
        self.closing = True
        return self.answer("Goodbye", {})

    def unknown(self, message):
        # Diagnostics are asked for by type name: {"Request": "GasGauge"} and the like.
        request = str(message.get("Request"))
        handled, reply = self.injected("diagnostics_relay." + request, {})
        if handled:
            return reply
        if request not in self.device.diagnostics:
            return {"Status": "UnknownRequest"}
        return {"Status": "Success", "Diagnostics": {request: self.device.diagnostics[request]}}
