#include "device/engine/JobProgress.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

JobProgressSink& Sink() {
    static JobProgressSink sink;
    return sink;
}

}  // namespace

JobProgressSink SetJobProgressSink(JobProgressSink sink) {
    std::lock_guard<std::mutex> hold(SinkLock());
    std::swap(Sink(), sink);
    return sink;
}

void PostJobProgress(bool post, const wxString& text, int value) {
    if (!post) return;
    JobProgressSink sink;
    {
        std::lock_guard<std::mutex> hold(SinkLock());
        sink = Sink();
    }
    // The text is copied into the call: nothing is shared with the thread that shows it.
    if (sink) sink(wxString(text.wc_str()), value);
}
