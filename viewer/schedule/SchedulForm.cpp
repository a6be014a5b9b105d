#include "SchedulForm.h"

#include "AboutBox.h"
#include "Cp1252.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "NotesCtrl.h"
#include "NotesText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

namespace orvane {

SchedulForm::SchedulForm(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_notes(new NotesCtrl(m_content))
    , m_header(new QLabel(m_content))
    , m_entryList(new EntryListCtrl(m_content))
    , m_frqList(new FrqListCtrl(m_content))
{
    setObjectName(QStringLiteral("SchedulForm"));
    setWidget(m_content);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // The form always has a vertical scroll range, never a horizontal one.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 248, 255));
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    m_content->setAutoFillBackground(true);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setTextFormat(Qt::PlainText);
    // The header keeps the platform's default colours for static text. Each colour is set, not
    // just a default palette: an unset colour would be inherited from the form.
    m_header->setAutoFillBackground(true);
    const QPalette platform = QApplication::palette(m_header);
    QPalette headerPalette = m_header->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText})
            headerPalette.setColor(group, role, platform.color(group, role));
    m_header->setPalette(headerPalette);

    // A column made wider or narrower can bring or remove the frequency list's horizontal
    // scroll bar, which changes the list's height.
    connect(m_frqList->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (g_scheduleForm == this)
            Layout();
    });
}

SchedulForm::~SchedulForm()
{
    if (g_scheduleForm == this)
        g_scheduleForm = nullptr; // nothing may refresh a form that is gone
}

void SchedulForm::OnInitialUpdate()
{
    g_scheduleForm = this;
    m_header->setFont(g_titleFont);
    m_notes->Setup();
    m_frqList->Setup();
    m_entryList->Setup();
    Refresh();
}

void SchedulForm::Refresh()
{
    m_frqList->Fill();
    m_entryList->Fill();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    m_header->setText(fromCp1252(g_currentStation.stationName() + ", " + g_currentStation.country()));
    m_stationNotes = g_currentStation.notes();
    m_notes->setNotesText(fromCp1252(composeNotes(m_stationNotes)));
    Layout();
}

void SchedulForm::Layout()
{
    FormLayoutInput in;
    in.width = viewport()->width();
    in.height = viewport()->height();
    in.headerHeight = g_headerHeight;
    in.frqRows = m_frqList->rows();
    in.frqRowHeight = m_frqList->rowHeightPixels();
    in.frqHasHorizontalScroll = m_frqList->columnsWiderThan(in.width);
    in.entryRows = m_entryList->rows();
    in.entryRowHeight = m_entryList->rowHeightPixels();
    in.hasNotes = !m_stationNotes.isEmpty();
    in.notesLineFeeds = countLineFeeds(m_stationNotes);
    m_layout = layoutScheduleForm(in);

    m_header->setGeometry(m_layout.header);
    m_frqList->setGeometry(m_layout.frqList);
    m_frqList->setHorizontalScrollBarPolicy(in.frqHasHorizontalScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_entryList->setGeometry(m_layout.entryList);
    m_notes->setGeometry(m_layout.notes);
    m_notes->setVisible(in.hasNotes);
    // The controls span the client width; the scroll range is the computed total height.
    m_content->resize(in.width, m_layout.scrollSize.height());
}

void SchedulForm::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (g_scheduleForm == this)
        Layout();
}

void SchedulForm::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    ShowAbout(this);
}

} // namespace orvane
