#include "FitText.h"

namespace orvane {

QString fitText(const QString &text, int columnWidth, int reserve, const TextWidth &width)
{
    static const QString dots = QStringLiteral("...");
    const QString cell = text.left(259);
    if (cell.isEmpty() || width(cell) + reserve <= columnWidth)
        return cell;
    const int dotsWidth = width(dots);
    int i = cell.size() - 1;
    for (; i > 1; --i) {
        if (width(cell.left(i)) + reserve + dotsWidth <= columnWidth)
            break;
    }
    return cell.left(qMax(i, 1)) + dots;
}

} // namespace orvane
