#include "FrameSet.h"

#include <algorithm>
#include <numeric>

namespace orvane {

int compareText(const QByteArray &a, const QByteArray &b)
{
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString FrameSet::Load(const QString &path, int mode)
{
    const QString problem = RecordTable<FrameRecord>::Load(path);
    m_rowIndex.resize(m_records.size());
    std::iota(m_rowIndex.begin(), m_rowIndex.end(), 0);
    Sort(mode, -1);
    return problem;
}

void FrameSet::Clear()
{
    RecordTable<FrameRecord>::Clear();
    std::vector<int>().swap(m_rowIndex);
}

int FrameSet::Sort(int mode, int trackedRow)
{
    if (mode == SortIdentity) {
        std::iota(m_rowIndex.begin(), m_rowIndex.end(), 0);
        return trackedRow;
    }

    // "a must come before b" under the mode: a strict weak order, so a stable sort gives exactly
    // the order that repeated exchanges of neighbours would.
    auto before = [this, mode](int ia, int ib) {
        const FrameRecord &a = m_records[static_cast<size_t>(ia)];
        const FrameRecord &b = m_records[static_cast<size_t>(ib)];
        if (mode == SortByRegion)
            return a.region() < b.region();
        const int c = mode == SortByCountry ? compareText(a.country(), b.country())
                                            : compareText(a.stationName(), b.stationName());
        return c != 0 ? c < 0 : a.region() < b.region();
    };

    const bool tracking = trackedRow >= 0 && trackedRow < Count();
    const int trackedRecord = tracking ? m_rowIndex[static_cast<size_t>(trackedRow)] : -1;
    std::stable_sort(m_rowIndex.begin(), m_rowIndex.end(), before);
    if (!tracking)
        return trackedRow;
    return int(std::find(m_rowIndex.begin(), m_rowIndex.end(), trackedRecord) - m_rowIndex.begin());
}

bool FrameSet::Fetch(int row, FrameRecord &out) const
{
    const FrameRecord *r = recordAtRow(row);
    out = r ? *r : FrameRecord();
    return r != nullptr;
}

const FrameRecord *FrameSet::recordAtRow(int row) const
{
    if (row < 0 || row >= Count())
        return nullptr;
    return &m_records[static_cast<size_t>(m_rowIndex[static_cast<size_t>(row)])];
}

void FrameSet::appendRecord(const FrameRecord &record)
{
    append(record);
    m_rowIndex.push_back(Count() - 1);
}

} // namespace orvane
