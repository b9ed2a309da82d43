#pragma once
// The messages page's Import tool: merges what the user picks of another loaded backup's messages
// into the page's backup, writes the copy back at once and imports the attachment files. The
// program installs it on the page (SetMessageImporter), which knows no merge of its own.

class CMessageView;

void ImportMessagesFromOtherBackup(CMessageView& view);
