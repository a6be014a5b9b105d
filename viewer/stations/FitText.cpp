#include "FitText.h"

namespace orvane {

QString fitText(const QString &text, int columnWidth, int reserve, const TextWidth &width)
{
    static const QString dots = QStringLiteral("...");
    const QString cell = text.left(259);
    if (cell.isEmpty() || width(cell) + reserve <= columnWidth)
        return cell;
    // The longest prefix of 1 .. length - 1 characters that fits with the dots; prefixes only
    // grow wider, so a binary search finds the one the scan from the longest down would find.
    const int room = columnWidth - reserve - width(dots);
    int fits = 1;
    int low = 2;
    int high = int(cell.size()) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (width(cell.left(mid)) <= room) {
            fits = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return cell.left(fits) + dots;
}

} // namespace orvane
