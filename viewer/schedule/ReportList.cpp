#include "ReportList.h"

#include "AboutBox.h"
#include "Profile.h"
#include "ScheduleColumns.h"
#include "ViewState.h"

#include <QContextMenuEvent>
#include <QHeaderView>

namespace orvane {
namespace {

QByteArray columnKey(int column)
{
    return QByteArray("C") + QByteArray::number(column).rightJustified(2, '0');
}

} // namespace

ReportList::ReportList(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    // Frame and header together take the 22 pixels the form's layout allows a list. A plain
    // box: with the default sunken shadow the frame is two pixels wide and the last row is cut.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    horizontalHeader()->setFixedHeight(20);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);

    QPalette pal = palette();
    const QColor background(240, 248, 255);
    const QColor text(36, 42, 48);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::AlternateBase, background);
    pal.setColor(QPalette::Text, text);
    setPalette(pal);
}

void ReportList::setupColumns(const char *section, const ListColumn &(*column)(int), int count)
{
    m_section = section;
    m_columns = count;
    horizontalHeader()->setFont(g_headerFont);
    for (int i = 0; i < count; ++i) {
        const int width = profileInt(section, columnKey(i).constData(), column(i).defaultWidth);
        // The header ignores a width beyond its limit and would keep its own 100 pixels.
        horizontalHeader()->resizeSection(i, width > horizontalHeader()->maximumSectionSize() ? column(i).defaultWidth
                                                                                              : qMax(0, width));
    }
}

void ReportList::saveColumns() const
{
    if (!m_section)
        return;
    for (int i = 0; i < m_columns; ++i)
        writeProfileInt(m_section, columnKey(i).constData(), horizontalHeader()->sectionSize(i));
}

int ReportList::rowHeightPixels() const
{
    return model() && model()->rowCount() > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
}

bool ReportList::columnsWiderThan(int width) const
{
    return horizontalHeader()->length() > width - 2 * frameWidth();
}

void ReportList::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    ShowAbout(this);
}

} // namespace orvane
