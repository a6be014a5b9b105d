// Orvane: the radio-facsimile schedule viewer.
#include "COrvaneApp.h"
#include "ReceiveLoader.h"

#include <QString>

int main(int argc, char **argv)
{
    // Installed, the receive module sits in a private library folder; the install rules give
    // its place relative to this program.
    orvane::setInstalledReceiveModuleDir(QStringLiteral(ORVANE_MODULE_DIR_FROM_BIN));
    return orvane::runViewer(argc, argv);
}
