#include "NotesCtrl.h"

#include "AboutBox.h"
#include "ViewState.h"

#include <QContextMenuEvent>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace orvane {

NotesCtrl::NotesCtrl(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("NotesCtrl"));
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap); // scrolls horizontally, as the box always did
    setTabStopDistance(48);             // half an inch at 96 dots per inch
    // The form sizes the box to its lines; it has no scroll bars of its own.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    document()->setDocumentMargin(1);
}

void NotesCtrl::Setup()
{
    setFont(g_notesFont);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(240, 248, 255));
    pal.setColor(QPalette::Text, QColor(36, 42, 48));
    setPalette(pal);
    setTextColor(QColor(36, 42, 48));
}

void NotesCtrl::setNotesText(const QString &text)
{
    setPlainText(text);
    QTextBlockFormat lines;
    lines.setLineHeight(LineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(lines);
}

void NotesCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    ShowAbout(this);
}

} // namespace orvane
