/*
 * Draws a gallery cell in three layers: the style's panel, the thumbnail square, then the caption.
 * The size is fixed by cellSize(), so layout reads no row data.
 */
#include "GalleryDelegate.h"

#include "GalleryModel.h"
#include "PictureThumbnail.h"

#include <QApplication>
#include <QPainter>

namespace orvane {

QSize GalleryDelegate::cellSize()
{
    return QSize(kThumbnailPixels + 40, kThumbnailPixels + 76);
}

QSize GalleryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cellSize();
}

void GalleryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Emptied so that the style paints only background and selection; picture and caption are
    // placed by hand below.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QRect cell = option.rect;
    const QRect square(cell.left() + (cell.width() - kThumbnailPixels) / 2, cell.top() + 4, kThumbnailPixels,
                       kThumbnailPixels);
    // Asking is also what starts the read: the model queues a missing thumbnail and signals a
    // change when it arrives, which brings the cell back here.
    const QVariant thumb = index.data(GalleryModel::ThumbnailRole);
    painter->save();
    if (!thumb.isValid()) {
        // Being read: its place kept.
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 1, Qt::DashLine));
        // A one pixel outline reaches one pixel past the rectangle at right and bottom, so -9
        // there leaves the same margin of 8 as at left and top.
        painter->drawRect(square.adjusted(8, 8, -9, -9));
    } else if (const QImage image = thumb.value<QImage>(); image.isNull()) {
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
        painter->drawLine(square.topLeft() + QPoint(20, 20), square.bottomRight() - QPoint(20, 20));
        painter->drawLine(square.topRight() + QPoint(-20, 20), square.bottomLeft() + QPoint(20, -20));
    } else {
        // Shrinks but does not enlarge: in a larger square, a 60 x 40 image is scaled up and then
        // cut back to 60 x 40 by boundedTo().
        const QSize size = image.size().scaled(square.size(), Qt::KeepAspectRatio).boundedTo(image.size());
        const QRect at(square.left() + (square.width() - size.width()) / 2,
                       square.top() + (square.height() - size.height()) / 2, size.width(), size.height());
        painter->drawImage(at, image);
    }
    painter->restore();

    // In a cell of cellSize(), 72 pixels lie below the square, which leaves 66 for the caption.
    const QRect textRect(cell.left() + 2, square.bottom() + 4, cell.width() - 4, cell.bottom() - square.bottom() - 6);
    const QPalette::ColorRole role =
        (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
    const QFontMetrics metrics(option.font);
    // Shortened line by line, as elidedText() on the whole caption would measure it as one long
    // line.
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, textRect.width());
    style->drawItemText(painter, textRect, Qt::AlignHCenter | Qt::AlignTop, option.palette, true,
                        lines.join(QLatin1Char('\n')), role);
}

} // namespace orvane
