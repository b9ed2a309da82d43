"""lockdownd on port 62078, without TLS: sessions answer EnableSessionSSL false, so the host
library keeps talking in the clear."""

import uuid

from services import REGISTRY, PlistService, service

LOCKDOWN_PORT = 62078


@service("com.apple.mobile.lockdown")
class Lockdown(PlistService):
    log_name = "lockdown"

    def __init__(self, device, sock, name):
        super().__init__(device, sock, name)
        self.session_id = None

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
        if source is None:
            return self.reply(message, Error="MissingValue")
        if key is None:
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
        target = self.device.values if not domain else self.device.domains.setdefault(domain, {})
        if key:
            target[key] = message.get("Value")
        return self.scripted("lockdown.SetValue", message, self.reply(message, Result="Success"))

    def on_ValidatePair(self, message):
        return self.scripted("lockdown.ValidatePair", message, self.reply(message, Result="Success"))

    def on_Pair(self, message):
        return self.scripted("lockdown.Pair", message, self.reply(message, Result="Success"))

    def on_StartSession(self, message):
        if message.get("HostID") != self.device.pair_record["HostID"]:
            answer = self.reply(message, Error="InvalidHostID")
            return self.scripted("lockdown.StartSession", message, answer)
        self.session_id = str(uuid.uuid4()).upper()
        answer = self.reply(message, Result="Success", SessionID=self.session_id, EnableSessionSSL=False)
        answer = self.scripted("lockdown.StartSession", message, answer)
        if answer is None or "Error" in answer:
            self.session_id = None
        return answer

    def on_StopSession(self, message):
        self.session_id = None
        return self.scripted("lockdown.StopSession", message, self.reply(message, Result="Success"))

    def on_StartService(self, message):
        name = message.get("Service")
        cls = REGISTRY.get(name)
        if cls is None or cls is Lockdown:
            return self.scripted("lockdown.StartService.%s" % name, message,
                                 self.reply(message, Error="InvalidService", Service=name))
        answer = self.reply(message, Result="Success", Service=name, EnableServiceSSL=False)
        answer = self.scripted("lockdown.StartService.%s" % name, message, answer)
        if answer is not None and "Error" not in answer and "Port" not in answer:
            answer["Port"] = self.device.open_port(lambda device, sock: cls(device, sock, name))
        return answer

    def on_Goodbye(self, message):
        self.closing = True
        return self.reply(message, Result="Success")
