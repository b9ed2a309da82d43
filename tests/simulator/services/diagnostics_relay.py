"""diagnostics_relay: sleep, restart, shutdown, diagnostics by type (GasGauge ..., All), the
IORegistry (an entry by name or class, or a plane) and MobileGestalt keys.

Script: "diagnostics" by type; "ioregistry" entries by name or class (default: the battery's
AppleARMPMUCharger entry, from GasGauge and the battery domain); "gestalt" MobileGestalt values
(default: the lockdown values of the same names; "diagnostics": {"MobileGestalt": {...}} is answered
whole, whatever keys are asked)."""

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

    def battery_entry(self):
        gauge = self.device.diagnostics.get("GasGauge") or {}
        battery = self.device.domains.get("com.apple.mobile.battery") or {}
        design = int(gauge.get("DesignCapacity", 1800))
        full = int(gauge.get("FullChargeCapacity", design))
        percent = int(battery.get("BatteryCurrentCapacity", 100))
        return {"IOClass": "AppleARMPMUCharger", "IORegistryEntryName": "AppleARMPMUCharger",
                "BatteryInstalled": True, "CycleCount": int(gauge.get("CycleCount", 0)),
                "DesignCapacity": design, "AppleRawMaxCapacity": full, "MaxCapacity": 100,
                "CurrentCapacity": percent, "AppleRawCurrentCapacity": full * percent // 100,
                "IsCharging": bool(battery.get("BatteryIsCharging", False)),
                "ExternalConnected": bool(battery.get("ExternalConnected", False)),
                "FullyCharged": bool(battery.get("FullyCharged", False)),
                "Voltage": 4123, "InstantAmperage": 0, "Temperature": 2950,
                "Serial": "F5D" + self.device.udid.replace("-", "")[-12:]}

    def on_IORegistry(self, message):
        handled, reply = self.injected("diagnostics_relay.IORegistry", {})
        if handled:
            return reply
        entries = dict(self.device.script.get("ioregistry") or {})
        entries.setdefault("AppleARMPMUCharger", self.battery_entry())
        name, cls, plane = message.get("EntryName"), message.get("EntryClass"), message.get("CurrentPlane")
        if plane is not None:
            return {"Status": "Success", "Diagnostics": {"IORegistry": {
                "name": "Root", "children": [{"name": key} for key in sorted(entries)]}}}
        for key, entry in entries.items():
            if (name and name == key) or (cls and cls == entry.get("IOClass", key)):
                return {"Status": "Success", "Diagnostics": {"IORegistry": entry}}
        return {"Status": "Failure"}

    def on_MobileGestalt(self, message):
        handled, reply = self.injected("diagnostics_relay.MobileGestalt", {})
        if handled:
            return reply
        scripted = dict(self.device.diagnostics.get("MobileGestalt") or {})
        scripted.update(self.device.script.get("gestalt") or {})
        known = dict(self.device.values)
        known.update(scripted)
        keys = message.get("MobileGestaltKeys") or []
        answer = {key: known[key] for key in keys if isinstance(key, str) and key in known}
        # What the script gives by hand is answered whole, as before keys were looked up.
        answer.update({key: value for key, value in scripted.items() if key not in answer})
        answer.setdefault("Status", "MobileGestaltSuccess")
        return {"Status": "Success", "Diagnostics": {"MobileGestalt": answer}}

    def unknown(self, message):
        # Diagnostics are asked for by type name: {"Request": "GasGauge"} and the like.
        request = str(message.get("Request"))
        handled, reply = self.injected("diagnostics_relay." + request, {})
        if handled:
            return reply
        if request == "All" and self.device.diagnostics:
            return {"Status": "Success", "Diagnostics": dict(self.device.diagnostics)}
        if request not in self.device.diagnostics:
            return {"Status": "UnknownRequest"}
        return {"Status": "Success", "Diagnostics": {request: self.device.diagnostics[request]}}
