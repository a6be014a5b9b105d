// The receive module's maker, for programs that link the receive side in rather than load its
// file: the module file exports it, and tests hand it to the viewer directly.
#pragma once

#include "ReceiveModule.h"

namespace orvane {

ReceiveModule *createReceiveModule(int version, ReceiveHost *host, QMenu *menu);

} // namespace orvane
