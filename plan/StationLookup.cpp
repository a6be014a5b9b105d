#include "StationLookup.h"

#include <QStringList>

namespace orvane {
namespace {

bool edge(const QString &text, int at)
{
    return at < 0 || at >= text.size() || !text.at(at).isLetterOrNumber();
}

} // namespace

bool nameHasWords(const QString &stationName, const QString &wantedText)
{
    const QString name = stationName.simplified();
    const QString wanted = wantedText.simplified();
    if (wanted.isEmpty())
        return false;
    // A text that begins or ends inside a word must meet the name's word edge there.
    const bool openStart = !wanted.front().isLetterOrNumber();
    const bool openEnd = !wanted.back().isLetterOrNumber();
    for (int at = name.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(wanted, at + 1, Qt::CaseInsensitive)) {
        if ((openStart || edge(name, at - 1)) && (openEnd || edge(name, at + int(wanted.size()))))
            return true;
    }
    return false;
}

QList<int> stationsNamed(const Schedule &schedule, const QString &wantedText)
{
    const QString wanted = wantedText.simplified();
    QList<int> whole, words;
    for (int s = 0; s < schedule.stations.size(); ++s) {
        const QString name = schedule.stations[s].name.simplified();
        if (wanted.isEmpty() || name.compare(wanted, Qt::CaseInsensitive) == 0)
            whole << s;
        else if (nameHasWords(name, wanted))
            words << s;
    }
    return whole.isEmpty() ? words : whole;
}

EntryMatch findEntry(const Schedule &schedule, const QString &name, int hhmm)
{
    EntryMatch match;
    const QString time = QStringLiteral("%1").arg(hhmm, 4, 10, QLatin1Char('0'));
    const QList<int> named = name.simplified().isEmpty() ? QList<int>() : stationsNamed(schedule, name);
    if (named.isEmpty()) {
        match.error = QStringLiteral("no station named \"%1\" in the schedule").arg(name);
        return match;
    }
    QList<EntryMatch> found;
    for (int s : named) {
        const Schedule::Range range = schedule.entriesOf(schedule.stations[s]);
        for (int n = range.first; n <= range.last; ++n)
            if (schedule.entries[n].timeHhmm == hhmm) {
                EntryMatch m;
                m.station = s;
                m.entry = n;
                found << m;
                break;
            }
    }
    if (found.size() == 1)
        return found.first();
    if (found.isEmpty()) {
        match.error = QStringLiteral("no chart of \"%1\" at %2 in the schedule").arg(name, time);
        return match;
    }
    QStringList names;
    for (const EntryMatch &m : found)
        names << schedule.stations[m.station].name;
    match.error = QStringLiteral("\"%1\" names several stations with a chart at %2: %3; give more of the name")
                      .arg(name, time, names.join(QStringLiteral("; ")));
    return match;
}

} // namespace orvane
