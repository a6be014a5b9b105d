// Paints one cell's text of a station row: shortened with "..." to fit, inset from the cell's
// edges, single line, not clipped. The band behind it is the view's.
#pragma once

#include <QStyledItemDelegate>

namespace orvane {

class StationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int FirstColumnInset = 2;
    static constexpr int ColumnInset = 4;
    static constexpr int Reserve = 8;

    using QStyledItemDelegate::QStyledItemDelegate;

    // option.rect is the cell; option.palette's Text colour is the row's text colour.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace orvane
