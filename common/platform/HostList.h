// The host product Marivox: its presence in the install folder and its list of extension
// programs "EXTENS.lst", whose lines end with CR LF and which only the host may create.
#pragma once

#include <QString>

namespace orvane {

// The viewer's line in the host's list: program file name, one blank, the host's name for it.
inline constexpr const char *HostViewerLine = "Orvane.exe FaxOrvane";

// True when the host's menu program "parnok.exe" is in the install folder.
bool CheckHostPresent(const QString &installFolder);

// Rewrites the host's list with the viewer's line first and once, every other line kept in
// order. A missing list is not created; the list stays as it was when the new one cannot be
// written in full.
void RegisterWithHost(const QString &installFolder);
// The same without the viewer's line: every line starting with "Orvane.exe" is dropped.
void UnregisterFromHost(const QString &installFolder);

} // namespace orvane
