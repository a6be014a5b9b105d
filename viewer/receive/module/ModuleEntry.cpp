// The module file's one exported function; everything else in the file stays private to it.
#include "LinkedReceiveModule.h"

extern "C" Q_DECL_EXPORT orvane::ReceiveModule *orvaneReceiveModule(int version, orvane::ReceiveHost *host, QMenu *menu)
{
    return orvane::createReceiveModule(version, host, menu);
}
