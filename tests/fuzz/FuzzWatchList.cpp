// Fuzz target: the watch list read from a settings file as a person may have written it. The
// input is the file's bytes. Whatever it holds, every item read is one the captures can use
// (an entry has a station and a time of day), and what is read is saved and read back the
// same: the dialog's save, which checks exactly that, never refuses a list it was given.
#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "WatchList.h"

#include <QFile>

#include <cstdint>

using namespace orvane;
using fuzz::check;

namespace {

bool same(const WatchItem &a, const WatchItem &b)
{
    return a.kind == b.kind && a.station == b.station && a.time == b.time && a.contents == b.contents
           && a.position == b.position && a.routeFile == b.routeFile && a.frequencyHz == b.frequencyHz
           && a.enabled == b.enabled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString written =
        fuzz::scratchFile(QStringLiteral("HAND.INI"),
                          QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const WatchList list = loadWatchList(written);
    check(list.items.size() <= 10000);
    for (const WatchItem &item : list.items) {
        if (item.kind == WatchKind::Entry) {
            check(!item.station.isEmpty());
            check(item.time >= 0 && item.time <= 2359 && item.time % 100 < 60);
        } else {
            check(item.time == -1);
        }
        check(item.frequencyHz >= 0);
    }
    check(list.settings.marginMinutes >= 0 && list.settings.marginMinutes <= 30);
    check(list.settings.listenPort >= 0 && list.settings.listenPort <= 65535);

    const QString saved = fuzz::scratchFolder() + QStringLiteral("/SAVED.INI");
    QFile::remove(saved);
    QString error;
    check(saveWatchList(saved, list, &error));
    const WatchList back = loadWatchList(saved);
    check(back.problems.isEmpty());
    check(back.items.size() == list.items.size());
    for (int i = 0; i < list.items.size(); ++i)
        check(same(back.items[i], list.items[i]));
    return 0;
}
