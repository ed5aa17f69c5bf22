#pragma once
// O_cfg.ini at the root of a removable drive: whether the drive was seen before and whether
// its content goes to the library at every connection. The file sits on a medium anyone
// may have written, so it is read without following links, only as a regular file on that
// very drive, and only its first few kilobytes.

#include <QString>

struct TDeviceConfig {
    bool HasBeenConnected = false;
    bool AutoAdd = false;
};

// Missing or unusable file: the defaults (false, false), and false returned.
bool ReadDeviceConfig(const QString& root, TDeviceConfig* config);
// Through a temporary file renamed over the old one, then hidden when the drive is FAT;
// false on a read-only or full medium.
bool WriteDeviceConfig(const QString& root, const TDeviceConfig& config, QString* error = nullptr);

// Gives a file on a FAT (vfat/msdos) file system the hidden attribute, as other systems
// expect of such a file. Not FAT, a link or any failure: nothing done, false.
bool SetHiddenOnFat(const QString& file);
