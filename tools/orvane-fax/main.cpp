// orvane-fax: receive radiofax charts from recordings, and make the signal from a picture.
#include "FaxTool.h"

#include <QCoreApplication>

#include <csignal>

namespace {

std::atomic<bool> g_stop{false};

void requestStop(int)
{
    g_stop = true; // lock-free: safe in a signal handler
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Ctrl-C or a stop from the system ends a decode with the picture so far saved; the watch
    // command puts its own handlers in place.
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runFaxTool(app.arguments().mid(1), out, err, nullptr, &g_stop);
}
