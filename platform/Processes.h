#pragma once
// The few process operations the program needs: list the running processes, name a process's
// program, end a process. They stand for the Windows calls with which the program finds and ends
// the desktop iTunes helper; no such helper runs here, so the system's table lists nothing and
// every lookup finds nothing. Tests install a table of their own.

#include <wx/string.h>

#include <vector>

namespace platform {

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The ids of the running processes; false when they can't be listed.
    virtual bool ListIds(std::vector<unsigned long>& ids) = 0;
    // The base name and full path of a process's program; false when it can't be read.
    virtual bool ModuleOf(unsigned long id, wxString& baseName, wxString& fullPath) = 0;
    // Ends a process; false when that is refused.
    virtual bool Terminate(unsigned long id) = 0;
};

// The table in force.
ProcessTable& Processes();
// Installs a table (null restores the system's); returns the previous one.
ProcessTable* SetProcessTable(ProcessTable* table);

// The cores this process may run on (its affinity mask, not the machine's), at least 1: the
// size of a pool of worker threads.
unsigned UsableCores();

}  // namespace platform
