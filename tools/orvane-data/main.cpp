// orvane-data: dump, compile and check the viewer's three data files.
#include "DataText.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runDataTool(app.arguments().mid(1), out, err);
}
