#include "OrvaneViewEx.h"

#include "CommandIds.h"
#include "DisplayPalette.h"
#include "ViewState.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>

namespace orvane {
namespace {

// The row colours as the palette shows them (day: as they are).
QColor toColor(Rgb c)
{
    return shadeUiColour(QColor(c.r, c.g, c.b), g_displayPalette);
}

Rgb toRgb(const QColor &c)
{
    return Rgb{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())};
}

} // namespace

OrvaneViewEx::OrvaneViewEx(QWidget *parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setExpandsOnDoubleClick(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTextElideMode(Qt::ElideNone);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toColor(kListBackground)); // below and beside the rows
    setPalette(pal);
}

SystemColours OrvaneViewEx::systemColours() const
{
    const QPalette &pal = palette();
    return SystemColours{toRgb(pal.color(QPalette::Active, QPalette::WindowText)),
                         toRgb(pal.color(QPalette::Active, QPalette::Highlight)),
                         toRgb(pal.color(QPalette::Active, QPalette::HighlightedText))};
}

void OrvaneViewEx::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const bool focused = hasFocus();
    // The selection stays visible without the focus, so a selected row is always highlighted.
    const bool highlighted = selectionModel() && selectionModel()->isRowSelected(row, index.parent());
    const auto *stations = static_cast<const StationListModel *>(model());
    const SystemColours system = systemColours();
    const RowStyle style = rowStyle(row % 2 == 0, stations->insideMapArea(row), highlighted, system);
    // The list's own colours are shaded for the palette; the platform's come shaded already.
    const auto shown = [&system](Rgb c) {
        return c == system.windowText || c == system.highlight || c == system.highlightText ? QColor(c.r, c.g, c.b)
                                                                                            : toColor(c);
    };

    // One band from the first column's left edge across the whole pane.
    const QHeaderView *head = header();
    const int left = head->sectionViewportPosition(0);
    const int right = qMax(left + head->length(), m_clientWidth);
    const QRect band(left, option.rect.y(), right - left, option.rect.height());
    painter->fillRect(band, shown(style.band));

    QStyleOptionViewItem cell = option;
    cell.palette.setColor(QPalette::Text, shown(style.text));
    cell.font = font();
    cell.font.setBold(rowOnAir(row));
    for (int column = 0; column < model()->columnCount(); ++column) {
        cell.rect = QRect(head->sectionViewportPosition(column), band.y(), head->sectionSize(column), band.height());
        itemDelegate()->paint(painter, cell, model()->index(row, column));
    }

    if (focused && currentIndex().row() == row) {
        painter->save();
        QPen pen(shown(style.text), 1, Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(band.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void OrvaneViewEx::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Only a row other than the one last passed on makes a new choice.
    const int row = current.isValid() ? current.row() : -1;
    if (row >= 0)
        m_selectionMark = row;
    if (row == g_notifiedRow)
        return;
    g_notifiedRow = row;
    if (g_stationList)
        ChooseStation(row);
}

void OrvaneViewEx::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ChooseStation(m_selectionMark);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void OrvaneViewEx::contextMenuEvent(QContextMenuEvent *event)
{
    // A request from the keyboard has no point: open 5 pixels into the pane.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    QMenu menu(this);
    const struct {
        const char *text;
        int id;
    } items[] = {{"SORT for Region", CmdSortByRegionItem},
                 {"SORT for Country", CmdSortByCountryItem},
                 {"SORT for Stations", CmdSortByStationsItem}};
    for (const auto &item : items) {
        QAction *action = menu.addAction(QLatin1String(item.text));
        action->setData(item.id);
        action->setCheckable(true);
        action->setChecked(sortItemChecked(item.id));
    }
    if (QAction *chosen = menu.exec(at))
        Q_EMIT commandRequested(chosen->data().toInt());
    event->accept();
}

void OrvaneViewEx::RepaintSelection()
{
    viewport()->update();
}

void OrvaneViewEx::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    RepaintSelection();
}

void OrvaneViewEx::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    RepaintSelection();
}

void OrvaneViewEx::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    m_clientWidth = viewport()->width();
}

} // namespace orvane
