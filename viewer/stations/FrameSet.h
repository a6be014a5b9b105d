// The station table: every record of the station file plus the row order the list shows.
#pragma once

#include "FrameRecord.h"
#include "RecordTable.h"

#include <vector>

namespace orvane {

// Sort modes of the station table (stored in the settings as numbers).
enum SortMode : int {
    SortIdentity = -1, // file order
    SortByName = 0,    // station name, then region (also 3 and any other value)
    SortByCountry = 1, // country, then region
    SortByRegion = 2,  // region only, ties keep their order
};

class FrameSet : public RecordTable<FrameRecord> {
public:
    // Reads the station file at `path`, shows it in file order, then sorts by `mode`. Returns
    // why an existing file was not read (see RecordTable::Load), else an empty text.
    QString Load(const QString &path, int mode);
    void Clear();

    // Reorders the rows by `mode` (records never move) and returns the row at which the record
    // shown at `trackedRow` now stands; a tracked row outside the table is returned unchanged.
    // The order is stable: records equal under the mode keep their present relative order.
    int Sort(int mode, int trackedRow);

    // Copies the record shown at `row`; false and an all-zero record outside the table.
    bool Fetch(int row, FrameRecord &out) const;

    // The record shown at `row`, or nullptr outside the table.
    const FrameRecord *recordAtRow(int row) const;
    // File position of the record shown at `row` (rowIndex).
    int fileIndex(int row) const { return m_rowIndex[static_cast<size_t>(row)]; }

    // For tests and tools that build a table in memory: appends in file order, identity row.
    void appendRecord(const FrameRecord &record);

private:
    std::vector<int> m_rowIndex;
};

// Byte-wise comparison up to the first zero byte, each byte unsigned (case-sensitive; letters
// beyond ASCII order after 'Z' by their Windows-1252 value). Negative, zero or positive.
int compareText(const QByteArray &a, const QByteArray &b);

} // namespace orvane
