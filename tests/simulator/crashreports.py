"""The text of a crash report as a device writes it, for the crash-report area's files that a
script gives only by size: an .ips of iOS 15 and later (a JSON header line, then the JSON report),
a .crash of earlier versions, a JetsamEvent or a panic. The name says what it is and when
("Reader-2024-05-02-083000.ips"); the text fills exactly the scripted size."""

import datetime
import json
import re
import uuid

NAME = re.compile(r"^(?P<process>.+?)-(?P<date>\d{4}-\d{2}-\d{2}-\d{6})")


def _parse_name(path):
    base = path.rsplit("/", 1)[-1]
    match = NAME.match(base)
    process, when = base.split(".")[0], datetime.datetime(2024, 5, 1, 10, 0, 0)
    if match:
        process = match.group("process")
        try:
            when = datetime.datetime.strptime(match.group("date"), "%Y-%m-%d-%H%M%S")
        except ValueError:
            pass
    return base, process, when


def _device_facts(device):
    values = device.values if device is not None else {}
    return (str(values.get("ProductType", "iPhone13,2")), str(values.get("ProductVersion", "16.5")),
            str(values.get("BuildVersion", "20F66")))


FRAME = b"0   libsystem_kernel.dylib        0x1e8f2a1c8 mach_msg2_trap + 8\n"
# The same inside a JSON string: the line feed escaped.
JSON_FRAME = b"0   libsystem_kernel.dylib        0x1e8f2a1c8 mach_msg2_trap + 8\\n"


def _fit(text, size, filler_at, frame=FRAME):
    """text grown (by repeating frame lines at filler_at) or cut to exactly size bytes."""
    data = text.encode("utf-8")
    if size is None or len(data) == size:
        return data
    if len(data) > size:
        return data[:size]
    head, tail = data[:filler_at], data[filler_at:]
    need = size - len(data)
    filler = (frame * (need // len(frame) + 1))[:need]
    if filler.endswith(b"\\"):
        filler = filler[:-1] + b" "
    return head + filler + tail


def _ips(process, when, device, jetsam):
    product, version, build = _device_facts(device)
    stamp = when.strftime("%Y-%m-%d %H:%M:%S.00 +0000")
    incident = str(uuid.uuid5(uuid.NAMESPACE_URL, "crash/%s/%s" % (process, stamp))).upper()
    header = {"bug_type": "298" if jetsam else "309", "timestamp": stamp,
              "os_version": "iPhone OS %s (%s)" % (version, build), "incident_id": incident}
    if not jetsam:
        header.update({"app_name": process, "app_version": "1.0", "name": process,
                       "bundleID": "com.example." + process.lower(), "platform": 2,
                       "slice_uuid": str(uuid.uuid5(uuid.NAMESPACE_URL, "slice/" + process))})
    body = {"incident": incident, "crashReporterKey": "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678",
            "product": product, "osVersion": {"train": "iPhone OS " + version, "build": build},
            "captureTime": stamp}
    if jetsam:
        body.update({"largestProcess": process, "memoryStatus": {"compressorSize": 52812},
                     "processes": [{"name": process, "rpages": 10240, "reason": "per-process-limit"}]})
    else:
        body.update({"procName": process, "pid": 1280, "cpuType": "ARM-64",
                     "exception": {"type": "EXC_CRASH", "signal": "SIGABRT"},
                     "termination": {"namespace": "SIGNAL", "code": 6, "indicator": "Abort trap: 6"},
                     "faultingThread": 0,
                     "threads": [{"triggered": True, "frames": [{"imageOffset": 40964, "symbol": "__pthread_kill"}]}]})
    body["vmSummary"] = ""
    text = json.dumps(header, separators=(",", ":")) + "\n" + json.dumps(body, indent=2) + "\n"
    # Filler goes into the vmSummary text (or the end) so that the JSON stays whole.
    return text, text.find('"vmSummary": ""') + len('"vmSummary": "')


def _crash(process, when, device):
    product, version, build = _device_facts(device)
    stamp = when.strftime("%Y-%m-%d %H:%M:%S.000 +0000")
    lines = ["Incident Identifier: %s" % str(uuid.uuid5(uuid.NAMESPACE_URL, "crash/" + process + stamp)).upper(),
             "CrashReporter Key:   a1b2c3d4e5f60718293a4b5c6d7e8f9012345678",
             "Hardware Model:      %s" % product,
             "Process:             %s [1280]" % process,
             "Path:                /var/containers/Bundle/Application/%s/%s.app/%s" % (
                 str(uuid.uuid5(uuid.NAMESPACE_URL, "app/" + process)).upper(), process, process),
             "Identifier:          com.example.%s" % process.lower(),
             "Version:             1.0 (1)",
             "Code Type:           ARM-64 (Native)",
             "Parent Process:      launchd [1]",
             "",
             "Date/Time:           %s" % stamp,
             "Launch Time:         %s" % stamp,
             "OS Version:          iPhone OS %s (%s)" % (version, build),
             "Report Version:      104",
             "",
             "Exception Type:  EXC_CRASH (SIGABRT)",
             "Exception Codes: 0x0000000000000000, 0x0000000000000000",
             "Triggered by Thread:  0",
             "",
             "Thread 0 Crashed:"]
    head = "\n".join(lines) + "\n"
    return head + "\nBinary Images:\n0x100000000 - 0x100ffffff %s arm64\n" % process, len(head)


def _panic(when, device):
    product, version, build = _device_facts(device)
    text = ("{\"bug_type\":\"210\",\"timestamp\":\"%s\",\"os_version\":\"iPhone OS %s (%s)\"}\n"
            "panic(cpu 0 caller 0xfffffff0271e4a3c): \"userspace watchdog timeout: no successful checkins\"\n"
            "Debugger message: panic\nDevice: %s\nOS version: %s\nPaniclog version: 13\n\n"
            % (when.strftime("%Y-%m-%d %H:%M:%S.00 +0000"), version, build, product, build))
    return text, len(text)


def report_bytes(path, size, device=None):
    """The report at path (a crash-report area path) as bytes of exactly size."""
    base, process, when = _parse_name(path)
    lower = base.lower()
    if ".panic" in lower or process.lower().startswith("panic"):
        text, filler_at = _panic(when, device)
    elif ".crash" in lower:
        text, filler_at = _crash(process, when, device)
    else:
        text, filler_at = _ips(process, when, device, process.startswith("JetsamEvent") or process == "Jetsam")
        return _fit(text, None if size is None else int(size), filler_at, JSON_FRAME)
    return _fit(text, None if size is None else int(size), filler_at)
