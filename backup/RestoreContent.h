#pragma once
// Shared by the restore options dialog and the window-free restore workflow.

// Ids of the system content groups of a partial restore; the restore workflow maps each to files.
enum RestoreContentId {
    RestoreContacts = 0,
    RestoreMessages,
    RestoreCallHistory,
    RestoreCalendar,
    RestoreNotes,
    RestoreRecentEmail,
    RestoreSafari,
    RestoreCameraRoll,
    RestoreVoiceMail,
    RestoreVoiceMemo,
    RestoreOtherSystemFiles,
    RestoreContentCount
};
