// orvane-fax: receive radiofax charts from recordings, and make the signal from a picture.
#include "FaxTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runFaxTool(app.arguments().mid(1), out, err);
}
