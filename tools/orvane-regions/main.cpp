// Compiles the readable region table (wmo_regions.txt) into the 7,840-byte WMO_REGION block.
//   orvane-regions TABLE OUT          writes OUT
//   orvane-regions --check TABLE BIN  exit 0 when BIN equals what TABLE compiles to
#include "ByteFields.h"
#include "Cp1252.h"
#include "RegionTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

using namespace orvane;

namespace {

struct Failure {
    QString message;
};

// Takes whole numbers only, so "-1200/3000" gives -1200 and 3000 while a decimal or a plus sign is
// refused. A number too large for an int matches the pattern but fails in toInt, with the outputs
// already overwritten, so callers must test the result before using them.
bool parsePoint(const QString &text, std::int32_t &lon, std::int32_t &lat)
{
    static const QRegularExpression form(QStringLiteral("^(-?\\d+)/(-?\\d+)$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    bool okLon = false;
    bool okLat = false;
    lon = m.captured(1).toInt(&okLon);
    lat = m.captured(2).toInt(&okLat);
    return okLon && okLat;
}

// The block for the table's text; on an error, `error` names the line and the block is empty.
QByteArray compile(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: cannot read").arg(path);
        return {};
    }
    // The zero fill is what remains in every field the table leaves out, so the same table gives
    // the same bytes each time.
    QByteArray block(RegionTable::TableBytes, '\0');
    auto *bytes = reinterpret_cast<std::uint8_t *>(block.data());
    std::uint8_t *record = nullptr;
    int lines = 0;
    int lineNo = 0;
    bool seen[RegionTable::Regions] = {};
    // Reads lineNo at the moment of the call, and returns the empty array that main takes as the
    // sign of an error.
    auto fail = [&](const QString &why) {
        error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why);
        return QByteArray();
    };

    while (!file.atEnd()) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only a space ends the key; a tab after it would become part of the key and make it
        // unknown.
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (key == QLatin1String("region")) {
            bool ok = false;
            const int n = rest.toInt(&ok);
            // Regions may come in any order. The number picks the record, so region 3 starts at
            // twice RecordBytes, and a second block for the same region is refused before it can
            // overwrite the first.
            if (!ok || n < 1 || n > RegionTable::Regions || seen[n - 1])
                return fail(QStringLiteral("region number 1..7, each once"));
            seen[n - 1] = true;
            record = bytes + (n - 1) * RegionTable::RecordBytes;
            // The line count is kept per region and starts again with each one.
            lines = 0;
            continue;
        }
        // Until a region line has set the record there is nowhere to write.
        if (!record)
            return fail(QStringLiteral("\"%1\" before the first region").arg(key));
        if (key == QLatin1String("label")) {
            std::int32_t lon = 0;
            std::int32_t lat = 0;
            if (!parsePoint(rest, lon, lat))
                return fail(QStringLiteral("label LON/LAT expected"));
            writeI32(record + RegionTable::LabelLonAt, lon);
            writeI32(record + RegionTable::LabelLatAt, lat);
        } else if (key == QLatin1String("title") || key == QLatin1String("name")) {
            bool ok = true;
            const QByteArray text = toCp1252(rest, &ok);
            // The last byte of the field is left for the terminating zero, and a zero inside the
            // text would cut it short for a reader that stops there.
            if (!ok || text.size() >= RegionTable::TextWidth || text.contains('\0'))
                return fail(QStringLiteral("text must be Windows-1252, at most 31 bytes"));
            const int at = key == QLatin1String("title") ? RegionTable::TitleAt : RegionTable::NameAt;
            writeText(record + at, RegionTable::TextWidth, text);
        } else if (key == QLatin1String("line")) {
            // Checked before anything is written, as a fifth line would land beyond the point
            // arrays.
            if (lines == RegionRecord::MaxLines)
                return fail(QStringLiteral("more than 4 lines"));
            const QStringList points = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (points.size() > RegionRecord::MaxPoints)
                return fail(QStringLiteral("more than 32 points"));
            for (int i = 0; i < points.size(); ++i) {
                std::int32_t lon = 0;
                std::int32_t lat = 0;
                if (!parsePoint(points[i], lon, lat))
                    return fail(QStringLiteral("point %1: LON/LAT expected").arg(i + 1));
                const int slot = 4 * (lines * RegionRecord::MaxPoints + i);
                writeI32(record + RegionTable::LonAt + slot, lon);
                writeI32(record + RegionTable::LatAt + slot, lat);
            }
            // A bare "line" is accepted: it stores a count of 0 and still uses up one of the four
            // lines.
            writeI32(record + RegionTable::PointCountsAt + 4 * lines, std::int32_t(points.size()));
            writeI32(record + RegionTable::LastLineAt, lines); // lines so far minus 1
            ++lines;
        } else {
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        }
    }
    // Only the region line itself is required; a region without label, texts or lines passes and
    // keeps zeros there.
    for (bool s : seen)
        if (!s) {
            error = QStringLiteral("%1: every region 1..7 must be given").arg(path);
            return {};
        }
    return block;
}

int usage()
{
    std::fputs("usage: orvane-regions TABLE OUT | orvane-regions --check TABLE BIN\n", stderr);
    return 2;
}

} // namespace

// Exits with 0 on success, 1 when the table, the comparison or the writing fails, and 2 on wrong
// usage. The table is compiled before the second file is opened, so an error in it leaves an
// existing output untouched.
int main(int argc, char **argv)
{
    const bool check = argc == 4 && QByteArray(argv[1]) == "--check";
    if (argc != 3 && !check)
        return usage();
    const QString table = QString::fromLocal8Bit(argv[check ? 2 : 1]);
    const QString out = QString::fromLocal8Bit(argv[check ? 3 : 2]);
    QString error;
    const QByteArray block = compile(table, error);
    // A compiled block has the full table size, so empty can only mean failure.
    if (block.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile file(out);
    if (check) {
        // A file that cannot be opened is reported as differing, just like one with other bytes.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != block) {
            std::fprintf(stderr, "%s differs from what %s compiles to\n", qPrintable(out), qPrintable(table));
            return 1;
        }
        return 0;
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size()) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(out));
        return 1;
    }
    return 0;
}
