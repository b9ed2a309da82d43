#pragma once
// Progress of a backup or restore job on its way to the main window. The engine and the job
// thread call PostJobProgress; the main frame installs the sink that turns each call into a
// BackupJobEvent while its progress dialog is open. Without a sink, nothing is posted.

#include <wx/string.h>

#include <functional>

// Receives the text and value of every post (value 0..100 progress, -1..-6 an end state).
// Called on the posting thread: it must only queue the event, never touch a window.
using JobProgressSink = std::function<void(const wxString& text, int value)>;

// Installs the sink (empty: none); returns the previous one.
JobProgressSink SetJobProgressSink(JobProgressSink sink);

// Hands text and value to the sink when post is true; otherwise does nothing. Any thread.
void PostJobProgress(bool post, const wxString& text, int value);
