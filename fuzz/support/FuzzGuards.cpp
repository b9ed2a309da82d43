// Compiled into every fuzz target: a toolkit assertion is a fault of ours whatever the input, and
// so is an error the toolkit logs where no wxLogNull expects one (in the program it would pop up
// in front of the user). Either stops the run as a crash does, so that libFuzzer keeps the input.

#include <wx/debug.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void AbortOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
    std::fprintf(stderr, "==%d== ERROR: toolkit assertion \"%s\" failed in %s (%s:%d): %s\n", int(::getpid()),
                 condition.utf8_string().c_str(), function.utf8_string().c_str(), file.utf8_string().c_str(), line,
                 message.utf8_string().c_str());
    std::abort();
}

class AbortOnLoggedError : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        if (level > wxLOG_Error) return;
        std::fprintf(stderr, "==%d== ERROR: toolkit logged an error: %s\n", int(::getpid()),
                     message.utf8_string().c_str());
        std::abort();
    }
};

struct Guards {
    Guards() {
        wxSetAssertHandler(AbortOnAssert);
        delete wxLog::SetActiveTarget(new AbortOnLoggedError);
    }
} const guards;

}  // namespace
