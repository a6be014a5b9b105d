#include "DataText.h"

#include "ByteFields.h"
#include "Cp1252.h"
#include "DataFiles.h"
#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"
#include "OutputFile.h"
#include "PathNoCase.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace orvane {
namespace {

bool undefinedInCp1252(unsigned char b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

void appendEscaped(QString &out, const std::uint8_t *bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        switch (b) {
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case 0:
            out += QLatin1String("\\0");
            continue;
        default:
            break;
        }
        if (b < 0x20 || b == 0x7F || undefinedInCp1252(b))
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
        else
            out += cp1252ToUnicode(b);
    }
}

QString dumpText(const std::uint8_t *field, int width)
{
    QString out;
    const void *zero = std::memchr(field, 0, static_cast<size_t>(width));
    if (!zero) {
        appendEscaped(out, field, width);
        return out;
    }
    const int length = int(static_cast<const std::uint8_t *>(zero) - field);
    int last = width - 1;
    while (last > length && field[last] == 0)
        --last;
    appendEscaped(out, field, length);
    if (last > length) // leftovers after the terminator
        appendEscaped(out, field + length, last - length + 1);
    return out;
}

// Undoes appendEscaped; false with a message on a bad escape or a character outside the code page.
bool parseText(const QString &cell, QByteArray *bytes, QString *error)
{
    bytes->clear();
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        if (c != QLatin1Char('\\')) {
            bool ok = false;
            const QByteArray b = toCp1252(QString(c), &ok);
            if (!ok) {
                *error =
                    QStringLiteral("character U+%1 is not in Windows-1252").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                return false;
            }
            bytes->append(b);
            continue;
        }
        if (++i >= cell.size()) {
            *error = QStringLiteral("text ends with a lone backslash");
            return false;
        }
        switch (cell[i].unicode()) {
        case '\\':
            bytes->append('\\');
            break;
        case 't':
            bytes->append('\t');
            break;
        case 'n':
            bytes->append('\n');
            break;
        case 'r':
            bytes->append('\r');
            break;
        case '0':
            bytes->append('\0');
            break;
        case 'x': {
            bool ok = false;
            const QString hex = cell.mid(i + 1, 2);
            const int v = hex.toInt(&ok, 16);
            if (!ok || hex.size() != 2) {
                *error = QStringLiteral("bad \\x escape");
                return false;
            }
            bytes->append(char(v));
            i += 2;
            break;
        }
        default:
            *error = QStringLiteral("unknown escape \\%1").arg(cell[i]);
            return false;
        }
    }
    return true;
}

QString dumpCell(const FieldSpec &f, const std::uint8_t *record)
{
    const std::uint8_t *p = record + f.offset;
    switch (f.kind) {
    case FieldKind::Int32:
        return QString::number(readI32(p));
    case FieldKind::UInt16:
        return QString::number(readU16(p));
    case FieldKind::UInt8:
        return QString::number(*p);
    case FieldKind::Char:
        return *p ? dumpText(p, 1) : QString();
    case FieldKind::Text:
        return dumpText(p, f.width);
    case FieldKind::Int32Array: {
        int n = f.width / 4;
        while (n > 0 && readI32(p + 4 * (n - 1)) == 0)
            --n;
        QStringList values;
        for (int i = 0; i < n; ++i)
            values << QString::number(readI32(p + 4 * i));
        return values.join(QLatin1Char(','));
    }
    }
    return QString();
}

bool parseInt(const QString &cell, qint64 min, qint64 max, qint64 *value)
{
    bool ok = false;
    const qint64 v = cell.trimmed().isEmpty() ? 0 : cell.trimmed().toLongLong(&ok);
    if (cell.trimmed().isEmpty())
        ok = true;
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

bool compileCell(const FieldSpec &f, const QString &cell, std::uint8_t *record, QString *error)
{
    std::uint8_t *p = record + f.offset;
    qint64 v = 0;
    switch (f.kind) {
    case FieldKind::Int32:
        if (!parseInt(cell, INT32_MIN, INT32_MAX, &v)) {
            *error = QStringLiteral("not a 32-bit integer: \"%1\"").arg(cell);
            return false;
        }
        writeI32(p, std::int32_t(v));
        return true;
    case FieldKind::UInt16:
        if (!parseInt(cell, 0, 65535, &v)) {
            *error = QStringLiteral("not a 16-bit unsigned integer: \"%1\"").arg(cell);
            return false;
        }
        writeU16(p, std::uint16_t(v));
        return true;
    case FieldKind::UInt8:
        if (!parseInt(cell, 0, 255, &v)) {
            *error = QStringLiteral("not a byte value: \"%1\"").arg(cell);
            return false;
        }
        *p = std::uint8_t(v);
        return true;
    case FieldKind::Char:
    case FieldKind::Text: {
        QByteArray bytes;
        if (!parseText(cell, &bytes, error))
            return false;
        if (bytes.size() > f.width) {
            *error = QStringLiteral("text of %1 bytes does not fit its %2 bytes").arg(bytes.size()).arg(f.width);
            return false;
        }
        std::memset(p, 0, static_cast<size_t>(f.width));
        std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        return true;
    }
    case FieldKind::Int32Array: {
        const QStringList parts = cell.trimmed().isEmpty() ? QStringList() : cell.split(QLatin1Char(','));
        if (parts.size() > f.width / 4) {
            *error = QStringLiteral("more than %1 values").arg(f.width / 4);
            return false;
        }
        std::memset(p, 0, static_cast<size_t>(f.width));
        for (int i = 0; i < parts.size(); ++i) {
            if (!parseInt(parts[i], INT32_MIN, INT32_MAX, &v)) {
                *error = QStringLiteral("not a 32-bit integer: \"%1\"").arg(parts[i]);
                return false;
            }
            writeI32(p + 4 * i, std::int32_t(v));
        }
        return true;
    }
    }
    return false;
}

template <class Record> std::vector<Record> recordsOf(const QByteArray &bytes)
{
    std::vector<Record> records(static_cast<size_t>(bytes.size() / Record::Size));
    if (!records.empty())
        std::memcpy(records.data(), bytes.constData(), records.size() * Record::Size);
    return records;
}

bool validClock(std::int32_t t)
{
    return t >= 0 && t <= 2400 && t % 100 < 60;
}

} // namespace

QList<DataFileKind> dataFileKinds()
{
    return {
        {kStationFileName, "stations.tsv", &FrameRecord::layout()},
        {kFrequencyFileName, "frequencies.tsv", &FrqRecord::layout()},
        {kScheduleFileName, "schedule.tsv", &ListRecord::layout()},
    };
}

QByteArray dumpTable(const RecordLayout &layout, const QByteArray &binary)
{
    QString out;
    QStringList names;
    for (const FieldSpec &f : layout.fields)
        names << QLatin1String(f.name);
    out += names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    const int count = binary.size() / layout.size;
    const auto *data = reinterpret_cast<const std::uint8_t *>(binary.constData());
    for (int r = 0; r < count; ++r) {
        QStringList cells;
        for (const FieldSpec &f : layout.fields)
            cells << dumpCell(f, data + std::size_t(r) * std::size_t(layout.size));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    const int tail = binary.size() - count * layout.size;
    if (tail > 0)
        out += QStringLiteral("#tail ") + QString::fromLatin1(binary.right(tail).toHex()) + QLatin1Char('\n');
    return out.toUtf8();
}

bool compileTable(const RecordLayout &layout, const QByteArray &text, QByteArray *binary, QStringList *errors)
{
    binary->clear();
    QByteArray tail;
    QList<const FieldSpec *> columns;
    bool haveHeader = false;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        if (line.startsWith(QLatin1String("#tail "))) {
            tail = QByteArray::fromHex(line.mid(6).toLatin1());
            continue;
        }
        if (line.startsWith(QLatin1Char('#')) || (line.isEmpty() && (n == lines.size() - 1 || !haveHeader)))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (!haveHeader) {
            for (const QString &name : cells) {
                const FieldSpec *f = layout.field(name.trimmed().toLatin1().constData());
                if (!f) {
                    *errors << where
                                   + QStringLiteral("unknown column \"%1\" for the %2 file")
                                         .arg(name, QLatin1String(layout.name));
                    return false;
                }
                columns << f;
            }
            haveHeader = true;
            continue;
        }
        if (cells.size() != columns.size()) {
            *errors << where + QStringLiteral("%1 cells, the header has %2").arg(cells.size()).arg(columns.size());
            continue;
        }
        QByteArray record(layout.size, '\0');
        auto *p = reinterpret_cast<std::uint8_t *>(record.data());
        for (int c = 0; c < cells.size(); ++c) {
            QString error;
            if (!compileCell(*columns[c], cells[c], p, &error))
                *errors << where + QLatin1String(columns[c]->name) + QStringLiteral(": ") + error;
        }
        binary->append(record);
    }
    if (!haveHeader)
        *errors << QStringLiteral("no header row");
    binary->append(tail);
    return errors->isEmpty();
}

QString Finding::toString() const
{
    QString s = file;
    if (record >= 0)
        s += QStringLiteral(" record %1").arg(record);
    if (!field.isEmpty())
        s += QStringLiteral(" %1").arg(field);
    return s + QStringLiteral(": ") + message;
}

QList<Finding> checkSet(const QByteArray &stationBytes, const QByteArray &frequencyBytes,
                        const QByteArray &scheduleBytes)
{
    QList<Finding> findings;
    const QString sf = QLatin1String(kStationFileName);
    const QString ff = QLatin1String(kFrequencyFileName);
    const QString lf = QLatin1String(kScheduleFileName);

    auto checkLength = [&](const QString &file, const QByteArray &bytes, int size) {
        if (bytes.size() % size)
            findings << Finding{
                file, -1, QString(),
                QStringLiteral("%1 bytes after the last whole record are ignored").arg(bytes.size() % size)};
    };
    checkLength(sf, stationBytes, FrameRecord::Size);
    checkLength(ff, frequencyBytes, FrqRecord::Size);
    checkLength(lf, scheduleBytes, ListRecord::Size);

    auto checkTexts = [&](const QString &file, int r, const RecordLayout &layout, const std::uint8_t *rec) {
        for (const FieldSpec &f : layout.fields)
            if (f.kind == FieldKind::Text && !textTerminated(rec + f.offset, f.width))
                findings << Finding{file, r, QLatin1String(f.name),
                                    QStringLiteral("text has no terminating zero byte")};
    };
    auto checkClock = [&](const QString &file, int r, const char *field, std::int32_t t) {
        if (!validClock(t))
            findings << Finding{file, r, QLatin1String(field),
                                QStringLiteral("%1 is not a time of day 0000..2400").arg(t)};
    };

    const auto stations = recordsOf<FrameRecord>(stationBytes);
    const auto frequencies = recordsOf<FrqRecord>(frequencyBytes);
    const auto entries = recordsOf<ListRecord>(scheduleBytes);
    const int nf = int(frequencies.size());
    const int nl = int(entries.size());

    for (int r = 0; r < int(stations.size()); ++r) {
        const FrameRecord &s = stations[size_t(r)];
        if (s.region() < 1 || s.region() > 7)
            findings << Finding{sf, r, QStringLiteral("region"), QStringLiteral("%1 is outside 1..7").arg(s.region())};
        if (s.frqCount() < 0 || s.frqCount() > FrameRecord::MaxFrequencies)
            findings << Finding{sf, r, QStringLiteral("frqCount"),
                                QStringLiteral("%1 is outside 0..16").arg(s.frqCount())};
        for (int i = 0; i < s.usableFrqCount(); ++i)
            if (s.frqRecord(i) < 0 || s.frqRecord(i) >= nf)
                findings << Finding{
                    sf, r, QStringLiteral("frqRecords[%1]").arg(i),
                    QStringLiteral("%1 is not a record of %2 (%3 records)").arg(s.frqRecord(i)).arg(ff).arg(nf)};
        const qint64 first = s.firstEntry();
        const qint64 last = s.lastEntry();
        if (first > last) {
            if (last != first - 1) // last = first - 1 is the form for "no entries"
                findings << Finding{sf, r, QStringLiteral("firstEntry"),
                                    QStringLiteral(
                                        "%1 is above lastEntry %2 (write lastEntry = firstEntry - 1 for none)")
                                        .arg(first)
                                        .arg(last)};
        } else {
            if (first < 0 || first >= nl)
                findings << Finding{sf, r, QStringLiteral("firstEntry"),
                                    QStringLiteral("%1 is not a record of %2 (%3 records)").arg(first).arg(lf).arg(nl)};
            if (last < 0 || last >= nl)
                findings << Finding{sf, r, QStringLiteral("lastEntry"),
                                    QStringLiteral("%1 is not a record of %2 (%3 records)").arg(last).arg(lf).arg(nl)};
        }
        if (s.updateMonth() < 1 || s.updateMonth() > 12)
            findings << Finding{sf, r, QStringLiteral("updateMonth"),
                                QStringLiteral("%1 is not a month").arg(s.updateMonth())};
        checkClock(sf, r, "scheduleTime1", s.scheduleTime1());
        checkClock(sf, r, "scheduleTime2", s.scheduleTime2());
        checkTexts(sf, r, FrameRecord::layout(), s.bytes.data());
    }
    for (int r = 0; r < nf; ++r) {
        const FrqRecord &f = frequencies[size_t(r)];
        checkClock(ff, r, "timeFrom", f.timeFrom());
        checkClock(ff, r, "timeTo", f.timeTo());
        checkTexts(ff, r, FrqRecord::layout(), f.bytes.data());
    }
    for (int r = 0; r < nl; ++r) {
        const ListRecord &e = entries[size_t(r)];
        checkClock(lf, r, "time", e.time());
        if (e.valid() != ListRecord::ValidNone && e.valid() != ListRecord::ValidLatest)
            checkClock(lf, r, "valid", e.valid());
        checkTexts(lf, r, ListRecord::layout(), e.bytes.data());
    }
    return findings;
}

namespace {

bool readFile(const QString &path, QByteArray *bytes, QTextStream &err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    *bytes = file.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, QTextStream &err)
{
    // All or nothing, flushed to disk before it counts; never through a link.
    QString error;
    if (!writeWholeFile(path, bytes, OutputFile::Place::Replace, &error)) {
        err << error << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

int runDataTool(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString command = args.value(0);
    if ((command == QLatin1String("dump") || command == QLatin1String("compile")) && args.size() == 3) {
        const bool dump = command == QLatin1String("dump");
        const QString from = args[1];
        const QString to = args[2];
        if (!QDir().mkpath(to)) {
            err << "cannot create " << to << Qt::endl;
            return 1;
        }
        int status = 0;
        for (const DataFileKind &k : dataFileKinds()) {
            const QString src = from + QLatin1Char('/') + QLatin1String(dump ? k.binaryName : k.textName);
            const QString dst = to + QLatin1Char('/') + QLatin1String(dump ? k.textName : k.binaryName);
            QByteArray input;
            if (!readFile(src, &input, err)) {
                status = 1;
                continue;
            }
            QByteArray output;
            if (dump) {
                output = dumpTable(*k.layout, input);
            } else {
                QStringList errors;
                if (!compileTable(*k.layout, input, &output, &errors)) {
                    for (const QString &e : errors)
                        err << src << ": " << e << Qt::endl;
                    status = 1;
                    continue;
                }
            }
            if (!writeFile(dst, output, err))
                status = 1;
        }
        return status;
    }
    if (command == QLatin1String("check") && args.size() == 2) {
        QByteArray files[3];
        const QList<DataFileKind> kinds = dataFileKinds();
        int status = 0;
        for (int i = 0; i < 3; ++i)
            if (!readFile(resolveNoCase(args[1], QLatin1String(kinds[i].binaryName)), &files[i], err))
                status = 1;
        const QList<Finding> findings = checkSet(files[0], files[1], files[2]);
        for (const Finding &f : findings)
            out << f.toString() << Qt::endl;
        return findings.isEmpty() ? status : 1;
    }
    // Asked for, the usage is the answer (standard output, status 0); otherwise it is the error.
    const bool help = args.size() == 1 && (command == QLatin1String("--help") || command == QLatin1String("-h"));
    (help ? out : err) << "usage: orvane-data dump DATADIR TEXTDIR\n"
                          "       orvane-data compile TEXTDIR DATADIR\n"
                          "       orvane-data check DATADIR"
                       << Qt::endl;
    return help ? 0 : 2;
}

} // namespace orvane
