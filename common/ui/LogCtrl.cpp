#include "LogCtrl.h"

#include <QScrollBar>
#include <QTextCursor>

namespace orvane {

LogCtrl::LogCtrl(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keep the user's selection visible while lines arrive.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void LogCtrl::Attach()
{
    g_log = this;
}

void LogCtrl::insertLine(const QString &line, bool error)
{
    // Lines end with "\n\r": the carriage return only brings the pane back to the line start it
    // is already at, so it shows as nothing.
    QString shown = line;
    shown.remove(QLatin1Char('\r'));

    QTextCursor view = textCursor();
    const bool hadSelection = view.hasSelection();
    const int anchor = view.anchor();
    const int position = view.position();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // A normal line takes the pane's default colour, an error line red; the colour is never
    // left behind for the next line.
    QTextCharFormat format;
    if (error)
        format.setForeground(ErrorColour());
    end.insertText(shown, format);

    if (hadSelection) {
        view.setPosition(anchor);
        view.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(view);
    } else {
        // Without a selection the pane follows the newest line.
        view.movePosition(QTextCursor::End);
        setTextCursor(view);
        ensureCursorVisible();
    }
}

} // namespace orvane
