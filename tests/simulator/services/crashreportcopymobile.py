"""com.apple.crashreportcopymobile: AFC over the device's crash-report area, the root
"crashreports" of the script's "afc" trees. Requests log as service "crashreportcopymobile";
failures are scripted with the keys of services/afc.py ("afc.ReadDir./Retired" ...)."""

from services import service
from services.afc import Afc


@service("com.apple.crashreportcopymobile")
class CrashReportCopyMobile(Afc):
    log_name = "crashreportcopymobile"
    root_name = "crashreports"
