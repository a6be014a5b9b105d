// A registry with the semantics the installer and uninstaller rely on: string values under
// backslash-separated key paths below two roots. On Linux it is one INI file per root in
// registryDir() (KnownFolders.h).
#pragma once

#include <QString>

namespace orvane {

enum class RegRoot {
    LocalMachine, // "HKEY_LOCAL_MACHINE"
    CurrentUser,  // "HKEY_CURRENT_USER"
};

enum class RegResult {
    Ok,
    NotFound,  // key or value missing
    TooLong,   // the value has more than MaxRegString characters
    NotString, // the value is not a plain string
    WriteFailed,
    HasSubKeys, // a key deletion refused because the key holds other keys
};

// The longest string value a read accepts, in characters (a 255-byte buffer with its zero).
inline constexpr int MaxRegString = 254;

// Clears `out`, then reads the value. On any failure `out` receives `defaultValue` when one is
// given (the overload with it) and stays empty otherwise.
RegResult ReadRegString(RegRoot root, const QString &key, const QString &name, QString &out);
RegResult ReadRegString(RegRoot root, const QString &key, const QString &name, const QString &defaultValue,
                        QString &out);

// True when the value can be read under the same length limit.
bool RegValueReadable(RegRoot root, const QString &key, const QString &name);

// Creates the key when missing and stores `text` as a string value.
RegResult WriteRegString(RegRoot root, const QString &key, const QString &name, const QString &text);

// Removes one value; the key stays.
RegResult DeleteRegValue(RegRoot root, const QString &key, const QString &name);
// Removes the key with all its values; a key holding other keys is left alone.
RegResult DeleteRegKey(RegRoot root, const QString &key);

// True when the key holds at least one value (the file store keeps no empty keys).
bool RegKeyExists(RegRoot root, const QString &key);

} // namespace orvane
