// Finds the receive side for the main window: linked into the program (tests hand over its
// maker) or loaded from the module file beside the program on first use.
#pragma once

#include "ReceiveModule.h"

namespace orvane {

// For programs that link the receive side in; the viewer itself leaves it unset.
void setLinkedReceiveModule(ReceiveModuleFactory factory);

// Where an installation keeps the module, relative to the program's folder ("../lib/orvane");
// set by the program before the first load. Unset: beside the program only.
void setInstalledReceiveModuleDir(const QString &fromProgramDir);

// The module file beside the program in `programDir` when there is one (the build tree, the
// per-user install), else the one in `installedDir` relative to it (the system install), else
// the file beside the program (empty `installedDir`).
QString findReceiveModule(const QString &programDir, const QString &installedDir);

// findReceiveModule for the running program.
QString receiveModulePath();

// Makes the receive module, filling `menu`: from the linked maker when one was set and `path`
// is empty, else from the module file at `path` (empty: receiveModulePath()). nullptr with
// `*error` set when the file is missing, is not a module, or comes from another build.
ReceiveModule *loadReceiveModule(ReceiveHost *host, QMenu *menu, QString *error, const QString &path = QString());

} // namespace orvane
