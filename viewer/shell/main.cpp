// Orvane: the radio-facsimile schedule viewer.
#include "COrvaneApp.h"
#include "FreedMemory.h"
#include "ReceiveLoader.h"

#include <QString>

int main(int argc, char **argv)
{
    // A receive window, the gallery or a hand fix, closed, give their memory back.
    orvane::useOneHeap();
    // Installed, the receive module sits in a private library folder; the install rules give
    // its place relative to this program.
    orvane::setInstalledReceiveModuleDir(QStringLiteral(ORVANE_MODULE_DIR_FROM_BIN));
    return orvane::runViewer(argc, argv);
}
