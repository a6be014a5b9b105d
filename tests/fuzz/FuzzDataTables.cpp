// Fuzz target: the three data files loaded by the viewer's own loaders, then every station
// driven through what the panes make of it: the station list's cell texts shortened to a
// column, the frequency and schedule lists filled as they fill (frequency numbers from the
// station's slots, entries firstEntry..lastEntry with the list's row limit), their cell texts,
// the chart areas the map would draw, the notes text and the schedule form's layout.
//
// Input: bytes 0-1 station file length s, bytes 2-3 frequency file length f (little-endian),
// bytes 4-7 the sort mode (int32), bytes 8-9 a column width (int16, may be negative), then
// s bytes of station file, f bytes of frequency file and the rest as schedule file (each cut
// short by the input's end). The files are written to a temporary data folder and loaded by
// path, exactly as the viewer loads them.
#include "ByteFields.h"
#include "ChartArea.h"
#include "Cp1252.h"
#include "DataFiles.h"
#include "FitText.h"
#include "FormLayout.h"
#include "FrameSet.h"
#include "FuzzCheck.h"
#include "NotesText.h"
#include "ScheduleColumns.h"
#include "ScheduleModels.h"
#include "StationColumns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

using namespace orvane;
using fuzz::check;

namespace {

void writeFile(const QString &path, const std::uint8_t *data, size_t size)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
}

// A width function like a proportional font's: every character its own width, some of them
// zero (as combining marks are), so prefixes never get narrower.
int fakeWidth(const QString &text)
{
    int w = 0;
    for (QChar c : text)
        w += c.unicode() % 13;
    return w;
}

// The delegate's margin beside the text.
constexpr int Reserve = 8;

void checkFitted(const QString &text, int columnWidth)
{
    const QString cell = text.left(259);
    const QString fitted = fitText(text, columnWidth, Reserve, fakeWidth);
    if (fitted == cell)
        return;
    // Shortened: a shorter prefix, then the dots; a longer prefix would not fit. Even a single
    // character that does not fit keeps that character.
    check(fitted.endsWith(QLatin1String("...")));
    const qsizetype kept = fitted.size() - 3;
    check(kept >= 1 && (kept < cell.size() || cell.size() == 1));
    check(cell.startsWith(fitted.left(kept)));
    const int room = columnWidth - Reserve - fakeWidth(QStringLiteral("..."));
    check(kept == 1 || fakeWidth(cell.left(kept)) <= room);
    check(kept + 1 >= cell.size() || fakeWidth(cell.left(kept + 1)) > room);
}

// A text field read byte by byte: up to its first zero byte, never past its width, one
// character per byte.
QString fieldText(const FrameRecord &record, int at, int width)
{
    QString text;
    for (int i = 0; i < width && record.bytes[size_t(at + i)] != 0; ++i)
        text += cp1252ToUnicode(record.bytes[size_t(at + i)]);
    return text;
}

const QString &dataFolder()
{
    static QTemporaryDir dir;
    static const QString data = [] {
        check(dir.isValid());
        check(QDir(dir.path()).mkpath(QStringLiteral("data")));
        return dir.path();
    }();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    constexpr size_t Head = 10;
    if (size < Head)
        return 0;
    const int mode = readI32(data + 4);
    const int columnWidth = std::int16_t(data[8] | data[9] << 8);
    size_t at = Head;
    const size_t stationBytes = std::min<size_t>(data[0] | data[1] << 8, size - at);
    const std::uint8_t *stationData = data + at;
    at += stationBytes;
    const size_t frqBytes = std::min<size_t>(data[2] | data[3] << 8, size - at);
    const std::uint8_t *frqData = data + at;
    at += frqBytes;

    const QString workDir = dataFolder();
    const QString stationPath = QDir(workDir).filePath(QStringLiteral("data/schframeset.dat"));
    const QString frqPath = QDir(workDir).filePath(QStringLiteral("data/schfrqset.dat"));
    const QString schedulePath = QDir(workDir).filePath(QStringLiteral("data/orvaneset.dat"));
    writeFile(stationPath, stationData, stationBytes);
    writeFile(frqPath, frqData, frqBytes);
    writeFile(schedulePath, data + at, size - at);

    FrameSet stations;
    stations.Load(dataFilePath(workDir, kStationFileName), mode);
    FrqSet frequencies;
    frequencies.Load(dataFilePath(workDir, kFrequencyFileName));
    ListSet entries;
    entries.Load(dataFilePath(workDir, kScheduleFileName));
    check(stations.Count() == int(stationBytes / FrameRecord::Size));
    check(frequencies.Count() == int(frqBytes / FrqRecord::Size));
    check(entries.Count() == int((size - at) / ListRecord::Size));

    FrqListModel frqModel;
    EntryListModel entryModel(entries);
    std::vector<bool> rowSeen(size_t(stations.Count()), false);
    for (int row = 0; row < stations.Count(); ++row) {
        const FrameRecord *station = stations.recordAtRow(row);
        check(station != nullptr);
        // The sort only reorders: every record is shown exactly once.
        const int file = stations.fileIndex(row);
        check(file >= 0 && file < stations.Count() && !rowSeen[size_t(file)]);
        rowSeen[size_t(file)] = true;

        for (int column = 0; column < kStationColumnCount; ++column)
            checkFitted(fromCp1252(stationCellText(*station, column)), columnWidth);

        // Choosing the station: the form's header, both lists and the notes. The header is the
        // name and the country the record holds.
        const QString header = fromCp1252(station->stationName() + ", " + station->country());
        check(header
              == fieldText(*station, FrameRecord::StationNameAt, FrameRecord::StationNameWidth) + QLatin1String(", ")
                     + fieldText(*station, FrameRecord::CountryAt, FrameRecord::CountryWidth));

        const int frqRows = frqModel.fill(*station, frequencies);
        check(frqRows == station->usableFrqCount() && frqRows <= FrameRecord::MaxFrequencies);
        for (int r = 0; r < frqRows; ++r)
            for (int c = 0; c < kFrqColumnCount; ++c)
                checkFitted(frqModel.data(frqModel.index(r, c), Qt::DisplayRole).toString(), columnWidth);

        const int entryRows = entryModel.fill(*station);
        check(entryRows >= 0 && entryRows <= EntryListModel::MaxRows);
        if (station->firstEntry() <= station->lastEntry())
            check(entryRows
                  == int(std::min<qint64>(qint64(station->lastEntry()) - station->firstEntry() + 1,
                                          EntryListModel::MaxRows)));
        bool zeroShown = false;
        for (int r = 0; r < entryRows; ++r) {
            const qint64 number = entryModel.recordNumber(r);
            const bool inTable = number >= 0 && number < entries.Count();
            // Rows outside the table all show the same all-zero record: one of them is enough.
            if (!inTable && zeroShown)
                continue;
            zeroShown = zeroShown || !inTable;
            const ListRecord entry = entryModel.record(r);
            check(inTable || entry.isZero());
            for (int c = 0; c < kEntryColumnCount; ++c)
                checkFitted(entryModel.data(entryModel.index(r, c), Qt::DisplayRole).toString(), columnWidth);
            // Selecting the entry: the map outlines its chart area, in one or two pieces.
            ChartQuad quad;
            adjustChartCorners(entry, ChartPart::Whole, &quad);
            if (chartCrossesDateLine(entry)) {
                adjustChartCorners(entry, ChartPart::WestOfDateLine, &quad);
                adjustChartCorners(entry, ChartPart::EastOfDateLine, &quad);
            }
            chartAreaContains(entry, station->longitude(), station->latitude());
        }

        const QByteArray notes = station->notes();
        const QByteArray composed = composeNotes(notes);
        check(composed.size() <= kNotesTextLimit);
        check(fromCp1252(composed).size() == composed.size());

        FormLayoutInput in;
        in.width = columnWidth;
        in.height = columnWidth / 2;
        in.frqRows = frqRows;
        in.frqRowHeight = 17;
        in.entryRows = entryRows;
        in.entryRowHeight = 17;
        in.hasNotes = !notes.isEmpty();
        in.notesLineFeeds = countLineFeeds(notes);
        const FormLayoutResult layout = layoutScheduleForm(in);
        check(layout.entryList.height() >= 0 && layout.frqList.height() >= 0);
    }
    return 0;
}
