/*
 * Routes process queries through a replaceable table and sizes worker pools.
 */
#include "platform/Processes.h"

#include <sched.h>

#include <thread>

namespace platform {

namespace {

class SystemProcesses : public ProcessTable {
public:
    bool ListIds(std::vector<unsigned long>& ids) override {
        // An empty list with true means nothing was found, not that listing failed.
        ids.clear();
        return true;
    }
    bool ModuleOf(unsigned long, wxString&, wxString&) override { return false; }
    bool Terminate(unsigned long) override { return false; }
};

SystemProcesses g_system;
ProcessTable* g_table = &g_system;

}  // namespace

ProcessTable& Processes() { return *g_table; }

ProcessTable* SetProcessTable(ProcessTable* table) {
    // Null stands for the system's table, so handing the result back to SetProcessTable restores
    // the earlier state.
    ProcessTable* previous = g_table == &g_system ? nullptr : g_table;
    g_table = table ? table : &g_system;
    return previous;
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return unsigned(count);
    }
    // Reached when the mask can't be read; hardware_concurrency may itself return 0.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace platform
