// The owner-drawn list base of the station list: paints every row as one colour band across
// the pane, tints the stations inside the map area, turns selection changes and Enter into a
// choice of station, and offers the sort menu on a right-click.
#pragma once

#include "RowStyle.h"
#include "StationListModel.h"

#include <QTreeView>

namespace orvane {

class OrvaneViewEx : public QTreeView {
    Q_OBJECT

public:
    explicit OrvaneViewEx(QWidget *parent = nullptr);

    // Repaints the focused and the selected rows (after a focus change).
    void RepaintSelection();
    // The row last selected; it outlives a reset of the rows, as the list's own mark does.
    int selectionMark() const { return m_selectionMark; }

Q_SIGNALS:
    // A command chosen from the sort menu; the main window routes it.
    void commandRequested(int id);

protected:
    // Makes `row` the current station and tells the other panes (the station list's).
    virtual void ChooseStation(int row) = 0;
    // Whether the sort menu shows a check mark at this sort command (the current sort).
    virtual bool sortItemChecked(int) const { return false; }
    // Whether the row's station has a broadcast on the air now: its row is drawn in bold.
    virtual bool rowOnAir(int) const { return false; }
    // The colours of the platform the rows fall back on.
    SystemColours systemColours() const;

    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_clientWidth = 0;
    int m_selectionMark = 0;
};

} // namespace orvane
