// Paints one received chart in the gallery: its thumbnail (a frame while it is read, a cross
// when it cannot be) above its caption, in a cell of one size for all, so that laying out
// thousands of rows asks nothing of them.
#pragma once

#include <QStyledItemDelegate>

namespace orvane {

class GalleryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell of every row: the thumbnail's square and four lines of caption.
    static QSize cellSize();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace orvane
