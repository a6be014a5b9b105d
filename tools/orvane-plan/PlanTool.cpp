#include "PlanTool.h"

#include "DataFiles.h"
#include "OutputFile.h"
#include "PlanOutput.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace orvane {
namespace {

const char *const kUsage =
    "usage: orvane-plan (--at POSITION | --route FILE) [--from 2026-12-15T06:00Z] [--hours N]\n"
    "                   [--data DIR] [--csv FILE] [--ics FILE [--alarm MINUTES]]\n"
    "Positions: 54N10E, 54\u00B030'N 010\u00B015'E, or decimal degrees 54.5 -10.25 (north, east positive).";

bool writeOut(const QString &path, const QByteArray &bytes, QTextStream &err)
{
    // All or nothing, flushed to disk before it counts; never through a link.
    QString error;
    if (writeWholeFile(path, bytes, OutputFile::Place::Replace, &error))
        return true;
    err << error << Qt::endl;
    return false;
}

} // namespace

int runPlanTool(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("at"), QString(), QStringLiteral("position")});
    parser.addOption({QStringLiteral("route"), QString(), QStringLiteral("file")});
    parser.addOption({QStringLiteral("from"), QString(), QStringLiteral("time")});
    parser.addOption({QStringLiteral("hours"), QString(), QStringLiteral("n"), QStringLiteral("24")});
    parser.addOption({QStringLiteral("data"), QString(), QStringLiteral("dir"), dataFolder(QDir::currentPath())});
    parser.addOption({QStringLiteral("csv"), QString(), QStringLiteral("file")});
    parser.addOption({QStringLiteral("ics"), QString(), QStringLiteral("file")});
    parser.addOption({QStringLiteral("alarm"), QString(), QStringLiteral("minutes"), QStringLiteral("10")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    if (parser.parse(QStringList{QStringLiteral("orvane-plan")} + arguments) && parser.isSet(QStringLiteral("help"))) {
        out << kUsage << Qt::endl;
        return 0;
    }
    if (!parser.parse(QStringList{QStringLiteral("orvane-plan")} + arguments) || !parser.positionalArguments().isEmpty()
        || parser.isSet(QStringLiteral("at")) == parser.isSet(QStringLiteral("route"))) {
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << Qt::endl;
        err << kUsage << Qt::endl;
        return 2;
    }

    PlanRequest request;
    if (parser.isSet(QStringLiteral("at"))) {
        const auto position = parsePosition(parser.value(QStringLiteral("at")));
        if (!position) {
            err << "not a position: \"" << parser.value(QStringLiteral("at")) << "\"\n" << kUsage << Qt::endl;
            return 2;
        }
        request.route << *position;
    } else {
        QFile file(parser.value(QStringLiteral("route")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "cannot read the route " << file.fileName() << ": " << file.errorString() << Qt::endl;
            return 2;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNumber;
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const auto position = parsePosition(line);
            if (!position) {
                err << file.fileName() << " line " << lineNumber << ": not a position: \"" << line << "\"" << Qt::endl;
                return 2;
            }
            request.route << *position;
        }
        if (request.route.isEmpty()) {
            err << "the route " << file.fileName() << " holds no position" << Qt::endl;
            return 2;
        }
    }

    bool ok = false;
    request.hours = parser.value(QStringLiteral("hours")).toInt(&ok);
    if (!ok || request.hours < 1 || request.hours > 24 * 31) {
        err << "--hours takes a number of hours from 1 to 744" << Qt::endl;
        return 2;
    }
    const int alarm = parser.value(QStringLiteral("alarm")).toInt(&ok);
    if (!ok || alarm < 0 || alarm > 24 * 60) {
        err << "--alarm takes minutes from 0 to 1440" << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("from"))) {
        request.from = QDateTime::fromString(parser.value(QStringLiteral("from")), Qt::ISODate);
        if (!request.from.isValid()) {
            err << "--from takes a UTC time such as 2026-12-15T06:00Z" << Qt::endl;
            return 2;
        }
        if (request.from.timeSpec() == Qt::LocalTime)
            request.from.setTimeSpec(Qt::UTC); // a time without zone is taken as UTC
    } else {
        request.from = QDateTime::currentDateTimeUtc();
    }
    request.from = request.from.toUTC();

    ScheduleFiles data;
    QString error;
    if (!data.load(parser.value(QStringLiteral("data")), &error)) {
        err << error << Qt::endl;
        return 3;
    }
    const Plan plan = makePlan(data.schedule, request);
    out << formatPlanText(data, request, plan);
    if (parser.isSet(QStringLiteral("csv"))
        && !writeOut(parser.value(QStringLiteral("csv")), formatPlanCsv(data, request, plan), err))
        return 4;
    if (parser.isSet(QStringLiteral("ics"))
        && !writeOut(parser.value(QStringLiteral("ics")), formatPlanIcs(data, plan, alarm), err))
        return 4;
    if (plan.covering.isEmpty()) {
        out << "\nNo chart covering this " << (request.route.size() == 1 ? "position" : "route")
            << " is broadcast in the window." << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace orvane
