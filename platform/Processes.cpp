#include "platform/Processes.h"

namespace platform {

namespace {

class SystemProcesses : public ProcessTable {
public:
    bool ListIds(std::vector<unsigned long>& ids) override {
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
    ProcessTable* previous = g_table == &g_system ? nullptr : g_table;
    g_table = table ? table : &g_system;
    return previous;
}

}  // namespace platform
