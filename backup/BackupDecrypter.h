#pragma once
// Keys of an encrypted backup: the parsed keybag, the password key and the unwrapped class keys
// (iOS 4 to 9), or the backup key of an iOS 3 backup.

class CBackupDecrypter {
public:
    CBackupDecrypter() = default;
    virtual ~CBackupDecrypter() = default;
    CBackupDecrypter(const CBackupDecrypter&) = delete;
    CBackupDecrypter& operator=(const CBackupDecrypter&) = delete;
};
