// A table of fixed-size records read from a file in one go and fetched by record number.
#pragma once

#include <QFile>
#include <QString>

#include <climits>
#include <vector>

namespace orvane {

template <class Record>
class RecordTable {
    static_assert(sizeof(Record) == Record::Size, "records must be kept packed, byte for byte");

public:
    // Clears the table, then reads every whole record of the file with one read; a trailing part
    // shorter than a record is ignored. A file that cannot be opened leaves the table empty.
    // Read-only access is enough: nothing is ever written back.
    void Load(const QString &path)
    {
        Clear();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 count = qMin<qint64>(file.size() / Record::Size, INT_MAX / Record::Size);
        if (count <= 0)
            return;
        m_records.resize(static_cast<size_t>(count)); // zero-filled: a short read leaves zeros
        file.read(reinterpret_cast<char *>(m_records.data()), count * Record::Size);
    }

    void Clear() { std::vector<Record>().swap(m_records); }

    int Count() const { return static_cast<int>(m_records.size()); }

    // Copies record n into `out`; a number outside the table gives an all-zero record.
    void Fetch(Record &out, int n) const
    {
        const Record *r = at(n);
        out = r ? *r : Record();
    }

    const Record *at(int n) const
    {
        return n >= 0 && n < Count() ? &m_records[static_cast<size_t>(n)] : nullptr;
    }

    // For tools and tests that build a table in memory.
    void append(const Record &record) { m_records.push_back(record); }

protected:
    std::vector<Record> m_records;
};

} // namespace orvane
