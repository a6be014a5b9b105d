// The log pane: line ends, red error lines that are counted, the colour put back for the next
// line, and a user's selection that survives new lines.
#include "LogCtrl.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

using namespace orvane;

namespace {

// The text colour of the character at `position`; invalid when the pane's default applies.
QColor colourAt(LogCtrl &log, int position)
{
    QTextCursor c(log.document());
    c.setPosition(position + 1); // the format of the character before the cursor
    const QTextCharFormat f = c.charFormat();
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
}

} // namespace

class TestLogCtrl : public QObject {
    Q_OBJECT
private slots:
    void init() { g_errorCount = 0; }
    void lineEnds();
    void errorLinesRedAndCounted();
    void selectionKept();
    void longLineCut();
};

void TestLogCtrl::lineEnds()
{
    LogCtrl log;
    log.Attach();
    QCOMPARE(g_log, static_cast<LogSink *>(&log));
    log.AppendLine(QStringLiteral("START INSTALL LOG:\n"), true);
    log.AppendLine(QStringLiteral("DELETE FILE: /a\n"), false);
    log.AppendLine(QStringLiteral("no end "), false);
    log.AppendLine(QStringLiteral("continued"), true);
    // "\n\r" is one line break; a line without its end is continued on the same line.
    QCOMPARE(log.toPlainText(), QStringLiteral("START INSTALL LOG:\n\nDELETE FILE: /a\nno end continued\n"));
    QCOMPARE(LogSink::FormLine(QStringLiteral("x"), true), QStringLiteral("x\n\r"));
}

void TestLogCtrl::errorLinesRedAndCounted()
{
    LogCtrl log;
    log.AppendLine(QStringLiteral("normal"), true);
    QCOMPARE(g_errorCount, 0);
    log.AppendError(QStringLiteral("DELETE ERROR: /x "), false);
    QCOMPARE(g_errorCount, 1);
    log.AppendLine(QStringLiteral("Text file busy"), true);
    log.AppendError(QStringLiteral("second"), true);
    log.AppendLine(QStringLiteral("after"), true);
    QCOMPARE(g_errorCount, 2);

    const QString text = log.toPlainText();
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("normal"))), QColor());
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("DELETE ERROR"))), QColor(255, 0, 0));
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("/x "))), QColor(255, 0, 0));
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("Text file busy"))), QColor());
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("second"))), QColor(255, 0, 0));
    QCOMPARE(colourAt(log, text.indexOf(QStringLiteral("after"))), QColor());
}

void TestLogCtrl::selectionKept()
{
    LogCtrl log;
    log.AppendLine(QStringLiteral("first line"), true);
    log.AppendLine(QStringLiteral("second line"), true);
    QTextCursor c = log.textCursor();
    c.setPosition(6);
    c.setPosition(15, QTextCursor::KeepAnchor);
    log.setTextCursor(c);
    const QString selected = log.textCursor().selectedText();

    log.AppendLine(QStringLiteral("third"), true);
    log.AppendError(QStringLiteral("fourth"), true);
    QCOMPARE(log.textCursor().anchor(), 6);
    QCOMPARE(log.textCursor().position(), 15);
    QCOMPARE(log.textCursor().selectedText(), selected);
    QVERIFY(log.toPlainText().endsWith(QStringLiteral("third\nfourth\n")));
}

void TestLogCtrl::longLineCut()
{
    LogCtrl log;
    log.AppendLine(QString(2000, QLatin1Char('x')), true);
    // Cut at 1023 characters; the line end falls away with the rest.
    QCOMPARE(log.toPlainText(), QString(1023, QLatin1Char('x')));
}

QTEST_MAIN(TestLogCtrl)
#include "TestLogCtrl.moc"
