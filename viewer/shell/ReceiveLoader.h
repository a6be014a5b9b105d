// Finds the receive side for the main window: linked into the program (tests hand over its
// maker) or loaded from the module file beside the program on first use.
#pragma once

#include "ReceiveModule.h"

namespace orvane {

// For programs that link the receive side in; the viewer itself leaves it unset.
void setLinkedReceiveModule(ReceiveModuleFactory factory);

// The module file beside the running program.
QString receiveModulePath();

// Makes the receive module, filling `menu`: from the linked maker when one was set and `path`
// is empty, else from the module file at `path` (empty: receiveModulePath()). nullptr with
// `*error` set when the file is missing, is not a module, or comes from another build.
ReceiveModule *loadReceiveModule(ReceiveHost *host, QMenu *menu, QString *error, const QString &path = QString());

} // namespace orvane
