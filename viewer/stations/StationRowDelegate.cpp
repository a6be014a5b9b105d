#include "StationRowDelegate.h"

#include "FitText.h"

#include <QPainter>

namespace orvane {

void StationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics fm(option.font);
    const QString text = fitText(index.data(Qt::DisplayRole).toString(), option.rect.width(), Reserve,
                                 [&fm](const QString &s) { return fm.horizontalAdvance(s); });
    const int inset = index.column() == 0 ? FirstColumnInset : ColumnInset;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(option.rect.adjusted(inset, 0, -inset, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    painter->restore();
}

QSize StationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(0, QFontMetrics(option.font).height() + 3);
}

} // namespace orvane
