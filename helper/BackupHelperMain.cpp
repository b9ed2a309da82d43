// The desktop backup helper: started by the program as "morvath-backup-helper --pipe PATH", it
// connects to the program's private channel and carries out the one restore it is asked for.
#include "device/BackupHelperServer.h"
#include "platform/HelperChannel.h"
#include "platform/Paths.h"

#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    wxInitializer toolkit;
    if (!toolkit.IsOk()) return 1;
    if (argc != 3 || std::strcmp(argv[1], "--pipe") != 0) {
        std::fprintf(stderr, "usage: %s --pipe PATH\n", argv[0]);
        return 2;
    }
    std::string error;
    const int fd = platform::ConnectToParentChannel(argv[2], error);
    if (fd < 0) {
        std::fprintf(stderr, "morvath-backup-helper: %s\n", error.c_str());
        return 2;
    }
    const int code = ServeRestoreRequest(fd, platform::BackupRootFolder());
    ::close(fd);
    return code;
}
