// orvane-plan: which weather charts covering a position or a route are broadcast next.
#include "PlanTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runPlanTool(app.arguments().mid(1), out, err);
}
