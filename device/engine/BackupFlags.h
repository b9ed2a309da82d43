#pragma once
// The option bits that travel with a restore job and with a switch of backup encryption: the
// restore workflow sets the restore bits, the encryption switch exactly one of the last two, and
// a backup carries none. The built-in engine and the request to Apple's helper program read them.

constexpr int RESTORE_FLAG_SYSTEM_FILES = 0x02;   // always set by the restore workflow
constexpr int RESTORE_FLAG_REBOOT = 0x04;         // "Reboot device after restore"
constexpr int RESTORE_FLAG_COPY_BACKUP = 0x08;    // "Don't copy backup" left clear
constexpr int RESTORE_FLAG_SETTINGS = 0x10;       // always set by the restore workflow
constexpr int RESTORE_FLAG_REMOVE_ITEMS = 0x20;   // "Remove items from device that will not be restored."
constexpr int BACKUP_FLAG_ENCRYPTION_ON = 0x40;   // encryption switch only
constexpr int BACKUP_FLAG_ENCRYPTION_OFF = 0x80;  // encryption switch only
