"""lockdownd on port 62078. As on a real device, a session needs a host the device trusts (a
HostID it was paired with) and runs over TLS with that pairing's certificates; services start only
inside a session. Pair adds a trusted host (after the trust dialog, settings.pairing), Unpair
removes one, ValidatePair checks one."""

import time
import uuid

import framing
import tls
from services import REGISTRY, PlistService, service

LOCKDOWN_PORT = 62078


@service("com.apple.mobile.lockdown")
class Lockdown(PlistService):
    log_name = "lockdown"

    def __init__(self, device, sock, name):
        super().__init__(device, sock, name)
        self.session_id = None
        self.session_host = None

    def reply(self, message, **fields):
        answer = {"Request": message.get("Request")}
        answer.update(fields)
        return answer

    def scripted(self, key, message, reply):
        """The reply with the injection of key applied: an error, a closed connection, raw
        bytes, or fields that replace those of the reply ("value")."""
        injection = self.device.take(key)
        if injection is None:
            return reply
        if injection.get("close"):
            self.closing = True
            return None
        if "raw" in injection:
            self.send_raw(injection["raw"])
            return None
        if "error" in injection:
            return self.reply(message, Error=injection["error"])
        if isinstance(injection.get("value"), dict) and reply is not None:
            reply.update(injection["value"])
        return reply

    def on_QueryType(self, message):
        return self.scripted("lockdown.QueryType", message,
                             self.reply(message, Result="Success", Type="com.apple.mobile.lockdown"))

    def live_value(self, domain, key):
        """Values a device computes when asked: its clock."""
        if domain is None and key == "TimeIntervalSince1970" and key not in self.device.values:
            return True, time.time() + self.device.clock_offset
        return False, None

    def on_GetValue(self, message):
        domain = message.get("Domain")
        key = message.get("Key")
        subject = ".".join(part for part in (domain, key) if part)
        injection_key = "lockdown.GetValue" + ("." + subject if subject else "")
        injection = self.device.take(injection_key)
        if injection is not None:
            if injection.get("close"):
                self.closing = True
                return None
            if "raw" in injection:
                self.send_raw(injection["raw"])
                return None
            if "error" in injection:
                return self.reply(message, Error=injection["error"])
            if "value" in injection:
                return self.reply(message, Result="Success", Value=injection["value"],
                                  **({"Domain": domain} if domain else {}), **({"Key": key} if key else {}))
        source = self.device.values if not domain else self.device.domains.get(domain)
        live, value = self.live_value(domain, key)
        if live:
            pass
        elif source is None:
            return self.reply(message, Error="MissingValue")
        elif key is None:
            value = source
        elif key in source:
            value = source[key]
        else:
            return self.reply(message, Error="MissingValue", **({"Key": key}))
        answer = self.reply(message, Result="Success", Value=value)
        if domain:
            answer["Domain"] = domain
        if key:
            answer["Key"] = key
        return answer

    def on_SetValue(self, message):
        domain = message.get("Domain")
        key = message.get("Key")
        if domain is None and key == "TimeIntervalSince1970" and isinstance(message.get("Value"), (int, float)):
            # Setting the clock moves the device's time, it is not stored as a value.
            self.device.clock_offset = float(message["Value"]) - time.time()
        else:
            target = self.device.values if not domain else self.device.domains.setdefault(domain, {})
            if key:
                target[key] = message.get("Value")
        return self.scripted("lockdown.SetValue", message, self.reply(message, Result="Success"))

    # ---- pairing ----
    def pair_record_of(self, message):
        record = message.get("PairRecord")
        return record if isinstance(record, dict) else {}

    def on_ValidatePair(self, message):
        record = self.pair_record_of(message)
        host = self.device.trusted(record.get("HostID"))
        ok = host is not None and (not record.get("HostCertificate") or
                                   record.get("HostCertificate") == host.get("HostCertificate"))
        answer = self.reply(message, Result="Success") if ok else self.reply(message, Error="InvalidHostID")
        return self.scripted("lockdown.ValidatePair", message, answer)

    def pairing_mode(self):
        mode = self.device.settings.get("pairing")
        if mode:
            return mode
        # Since iOS 7 the user must tap Trust on the device first.
        major = str(self.device.values.get("ProductVersion", "16")).split(".")[0]
        return "dialog" if not major.isdigit() or int(major) >= 7 else "trust"

    def on_Pair(self, message):
        record = self.pair_record_of(message)
        needed = ("HostID", "HostCertificate", "RootCertificate", "DeviceCertificate")
        if any(not record.get(key) for key in needed):
            return self.scripted("lockdown.Pair", message, self.reply(message, Error="InvalidPairRecord"))
        mode = self.pairing_mode()
        self.device.pair_attempts += 1
        if mode == "deny":
            answer = self.reply(message, Error="UserDeniedPairing")
        elif mode == "locked":
            answer = self.reply(message, Error="PasswordProtected")
        elif mode == "dialog" and self.device.pair_attempts == 1:
            # The trust dialog is now on the device's screen; the user accepts it before the retry.
            answer = self.reply(message, Error="PairingDialogResponsePending")
        else:
            answer = self.reply(message, Result="Success",
                                EscrowBag=uuid.uuid5(uuid.NAMESPACE_URL, "escrow/" + record["HostID"]).bytes * 2)
        answer = self.scripted("lockdown.Pair", message, answer)
        if answer is not None and "Error" not in answer:
            self.device.trust(record)
        return answer

    def on_Unpair(self, message):
        known = self.device.untrust(self.pair_record_of(message).get("HostID"))
        answer = self.reply(message, Result="Success") if known else self.reply(message, Error="InvalidHostID")
        return self.scripted("lockdown.Unpair", message, answer)

    # ---- sessions ----
    def on_StartSession(self, message):
        host_id = message.get("HostID")
        if self.session_id is not None:
            return self.scripted("lockdown.StartSession", message, self.reply(message, Error="SessionActive"))
        context = None
        try:
            context = self.device.tls_context(host_id)
        except (OSError, ValueError) as error:  # certificates of a broken pair record
            self.device.log("tls", "Refused", {"service": "lockdown", "reason": str(error)})
        if context is None:
            return self.scripted("lockdown.StartSession", message, self.reply(message, Error="InvalidHostID"))
        session_id = str(uuid.uuid4()).upper()
        answer = self.reply(message, Result="Success", SessionID=session_id, EnableSessionSSL=True)
        answer = self.scripted("lockdown.StartSession", message, answer)
        if answer is None or "Error" in answer:
            return answer
        self.session_id = session_id
        self.session_host = host_id
        if answer.get("EnableSessionSSL"):
            self.after_reply = lambda: self.start_tls(context)
        return answer

    def start_tls(self, context):
        stream = self.sock.plain() if getattr(self.sock, "tls", False) else self.sock
        self.sock = tls.TlsStream(stream, context)
        try:
            self.sock.handshake()
        except framing.ConnectionClosed as error:
            # The host's certificate is not the one this device was paired with.
            self.device.log("tls", "Refused", {"service": "lockdown", "reason": str(error)})
            self.session_id = None
            self.closing = True
            return
        self.device.log("tls", "Session", dict(self.sock.description(), service="lockdown"))

    def on_StopSession(self, message):
        if self.session_id is None or message.get("SessionID") not in (None, self.session_id):
            return self.scripted("lockdown.StopSession", message, self.reply(message, Error="InvalidSessionID"))
        self.session_id = None
        self.session_host = None
        answer = self.scripted("lockdown.StopSession", message, self.reply(message, Result="Success"))
        if getattr(self.sock, "tls", False):
            self.after_reply = self.sock.end_session
        return answer

    def service_uses_tls(self, name):
        """Over USB a device runs these services in the clear; settings.service_ssl lists those it
        runs over TLS ("all": a device reached over the network, where every service is)."""
        secure = self.device.settings.get("service_ssl", [])
        return secure == "all" or (isinstance(secure, list) and name in secure)

    def on_StartService(self, message):
        name = message.get("Service")
        cls = REGISTRY.get(name)
        if self.session_id is None:
            return self.scripted("lockdown.StartService.%s" % name, message,
                                 self.reply(message, Error="SessionInactive", Service=name))
        if cls is None or cls is Lockdown:
            return self.scripted("lockdown.StartService.%s" % name, message,
                                 self.reply(message, Error="InvalidService", Service=name))
        secure = self.service_uses_tls(name)
        answer = self.reply(message, Result="Success", Service=name, EnableServiceSSL=secure)
        answer = self.scripted("lockdown.StartService.%s" % name, message, answer)
        if answer is not None and "Error" not in answer and "Port" not in answer:
            answer["Port"] = self.device.open_port(lambda device, sock: cls(device, sock, name),
                                                   self.session_host if answer.get("EnableServiceSSL") else None)
        return answer

    def on_Goodbye(self, message):
        self.closing = True
        return self.reply(message, Result="Success")
