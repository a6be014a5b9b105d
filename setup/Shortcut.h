// A shortcut that starts a program in the program's own folder, with a description and an icon.
// On Linux it is a freedesktop desktop entry.
#pragma once

#include "ArchiveExtractor.h" // ProblemReport

#include <QString>

namespace orvane {

// The shortcut's working folder: `target` up to, not including, its last separator; the search
// runs from the last character back to the second, and a target without one is taken whole.
QString ShortcutWorkingFolder(const QString &target);

// Writes the shortcut file `linkPath`, replacing an existing one (a link standing there is
// replaced as itself, never written through). A step that fails is reported with its text
// ("SetPath failed!", "Working Directory failed!", "SetDescription failed!", "Save failed!") and
// the next step still runs. Returns true when the file was written. `iconIndex` has no place in
// a desktop entry and is ignored there. When `root` is given, `linkPath` lies below it and no
// folder between the two is followed when it is a link: the save then fails.
bool CreateShortcut(const QString &target, const QString &linkPath, const QString &description, const QString &iconFile,
                    int iconIndex, const ProblemReport &report, const QString &root = QString());

} // namespace orvane
