// A table of fixed-size records read from a file in one go and fetched by record number.
#pragma once

#include "RegularFile.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <vector>

namespace orvane {

// The largest data file read: far beyond any real schedule (a few hundred kilobytes), far below
// what would exhaust the memory of a small machine.
inline constexpr qint64 kMaxDataFileBytes = 64 * 1024 * 1024;

template <class Record> class RecordTable {
    static_assert(sizeof(Record) == Record::Size, "records must be kept packed, byte for byte");

public:
    // Clears the table, then reads every whole record of the file with one read; a trailing part
    // shorter than a record is ignored. A missing file leaves the table empty. So does a file that
    // cannot be read, is not a regular file or is larger than kMaxDataFileBytes: then one line on
    // standard error names it and the reason, which is also returned (empty otherwise).
    QString Load(const QString &path)
    {
        Clear();
        const RegularFileRead file = readRegularFile(path, kMaxDataFileBytes);
        if (!file.problem.isEmpty()) {
            std::fprintf(stderr, "orvane: %s: %s; read as no records\n", qPrintable(path), qPrintable(file.problem));
            return file.problem;
        }
        const qint64 count = file.bytes.size() / Record::Size;
        if (count <= 0)
            return QString();
        m_records.resize(static_cast<size_t>(count));
        std::memcpy(m_records.data(), file.bytes.constData(), static_cast<size_t>(count) * Record::Size);
        return QString();
    }

    void Clear() { std::vector<Record>().swap(m_records); }

    int Count() const { return static_cast<int>(m_records.size()); }

    // Copies record n into `out`; a number outside the table gives an all-zero record.
    void Fetch(Record &out, int n) const
    {
        const Record *r = at(n);
        out = r ? *r : Record();
    }

    const Record *at(int n) const { return n >= 0 && n < Count() ? &m_records[static_cast<size_t>(n)] : nullptr; }

    // For tools and tests that build a table in memory.
    void append(const Record &record) { m_records.push_back(record); }

protected:
    std::vector<Record> m_records;
};

} // namespace orvane
