// The watch list dialog, offscreen: the selected entry added from the form, the next captures
// with countdowns that run on the clock, an item switched off, the settings saved on OK; items
// left out or capturing nothing named, and a save that fails keeps the dialog open.
#include "CaptureParts.h"
#include "Cp1252.h"
#include "ScheduleFiles.h"
#include "WatchListDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

// Drives the watch list dialog through its own widgets, with a hand-moved clock in place of the
// real time and a settings file in a temporary folder. One path adds an item in the form, follows
// it into the list of next captures and reads it back from the file after accept(). Another starts
// from a file with faulty items and makes the save fail before letting it succeed. The
// table-driven test checks that each refused addition leaves the list empty and shows a reason.
// Widgets are found by position, label, placeholder or object name, so changes to the form can
// break these tests without changing behaviour.
class TestWatchListDialog : public QObject {
    Q_OBJECT
private slots:
    void addWatchAndSave();
    void problemsAndFailedSave();
    void addRefusedWithAWord_data();
    void addRefusedWithAWord();
};

void TestWatchListDialog::addWatchAndSave()
{
    ScheduleFiles data;
    QString error;
    QVERIFY2(data.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    // Points into data.schedule, so data is declared before the dialog and outlives it. The first
    // matching entry wins.
    const ScheduleEntry *entry = nullptr;
    for (const ScheduleEntry &e : data.schedule.entries)
        if (!entry && e.timeHhmm == 233 && e.contents.startsWith(QLatin1String("PRELIMINARY SURFACE")))
            entry = &e;
    QVERIFY(entry);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    // Fixed at 02:00 UTC, so the 0233 broadcast is exactly 33 minutes away.
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC));
    WatchListDialog dialog(ini, data.schedule, QStringLiteral("BOSTON, MASSACHUSETTS"), entry, clock);
    dialog.show();

    // The selected entry, on the frequency the form offers first after "best on the air".
    auto *frequency = dialog.findChildren<QComboBox *>().at(2);
    QVERIFY(frequency->count() > 1);
    QCOMPARE(frequency->itemText(1), QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    // Row 0 is "best on the air" and row 1 is 4235.0. Taking row 2 proves that the choice, not a
    // default, reaches the next captures and the file.
    frequency->setCurrentIndex(2); // 6340.5
    QPushButton *add = nullptr;
    // The label includes the ampersand of its shortcut key, so a changed shortcut also breaks this
    // search.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("&Add"))
            add = b;
    QVERIFY(add);
    add->click();
    QCOMPARE(dialog.itemsTable()->rowCount(), 1);
    QCOMPARE(dialog.itemsTable()->item(0, 1)->text(),
             QStringLiteral("BOSTON, MASSACHUSETTS 0233 PRELIMINARY SURFACE ANALYSIS"));
    QCOMPARE(dialog.nextTable()->rowCount(), 1);
    QCOMPARE(dialog.nextTable()->item(0, 1)->text(), QStringLiteral("in 33m00s"));
    // The dial frequency stands in brackets, 1.9 kHz below the listed one: 6340.5 - 1.9 = 6338.6.
    QCOMPARE(dialog.nextTable()->item(0, 4)->text(), QStringLiteral("6340.5 (6338.6)"));

    // An area kind does not keep the selected entry's station: it would narrow "every chart
    // covering a position" to that station without a word.
    dialog.findChildren<QComboBox *>().at(0)->setCurrentIndex(2);
    QCOMPARE(dialog.findChildren<QComboBox *>().at(1)->currentText(), QString());
    dialog.findChildren<QComboBox *>().at(0)->setCurrentIndex(0);

    // The countdown runs on the clock.
    clock.advance(10 * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.nextTable()->item(0, 1)->text(), QStringLiteral("in 32m50s"), 3000);

    // A rule beside it: the 0233 both ask for is one capture.
    WatchItem rule;
    // Goes in through addItem, past the form. The short "BOSTON" must be enough to match the
    // station's full name, or no further rows would appear.
    rule.kind = WatchKind::Contents;
    rule.station = QStringLiteral("BOSTON");
    dialog.addItem(rule);
    QVERIFY(dialog.nextTable()->rowCount() > 10);
    int at0233 = 0;
    for (int r = 0; r < dialog.nextTable()->rowCount(); ++r)
        at0233 += dialog.nextTable()->item(r, 0)->text() == QLatin1String("0233") ? 1 : 0;
    // Two items match this broadcast. A second row would mean the same chart captured twice.
    QCOMPARE(at0233, 1);
    // Switched off: gone from the next captures, kept in the list.
    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog.nextTable()->rowCount(), 1);

    // Switched on just for the picture, then off again, because the saved file is expected to hold
    // the rule as disabled.
    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(dialog.grab().save(QStringLiteral(ORVANE_BINARY_DIR "/tests/watch-dialog.png"))); // to look at
    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    // The radio model box is known by the text it shows at its lowest value. Setting 1 leaves that
    // value, and the saved model must follow.
    for (QSpinBox *s : dialog.findChildren<QSpinBox *>())
        if (s->specialValueText() == QLatin1String("no radio control"))
            s->setValue(1);
    dialog.accept();
    // Read from the file and not from the dialog, so this covers writing as well as loading.
    // 6340.5 kHz is stored as 6340500 Hz.
    const WatchList saved = loadWatchList(ini);
    QCOMPARE(saved.items.size(), 2);
    QCOMPARE(saved.items[0].frequencyHz, 6340500);
    QVERIFY(!saved.items[1].enabled);
    QCOMPARE(saved.settings.rig.model, 1);
}

void TestWatchListDialog::problemsAndFailedSave()
{
    ScheduleFiles data;
    QString error;
    QVERIFY2(data.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/ORVANE.INI");
    {
        // The block closes the file, so its content is on disk before the dialog reads it.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Three items: 2400 is no time of day and is dropped on loading, 0231 is a valid time that
        // no broadcast has, and the third is in order. That makes two rows in the table and two
        // problems.
        f.write(
            "[WATCHLIST]\nsize=3\n"
            "1\\kind=entry\n1\\station=BOSTON, MASSACHUSETTS\n1\\time=2400\n1\\contents=PRELIMINARY SURFACE ANALYSIS\n"
            "2\\kind=entry\n2\\station=BOSTON, MASSACHUSETTS\n2\\time=0231\n2\\contents=PRELIMINARY SURFACE ANALYSIS\n"
            "3\\kind=contents\n3\\station=BOSTON, MASSACHUSETTS\n3\\contents=SURFACE ANALYSIS\n");
    }
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC));
    WatchListDialog dialog(ini, data.schedule, QString(), nullptr, clock);
    dialog.show();
    QCOMPARE(dialog.itemsTable()->rowCount(), 2);
    auto *problems = dialog.findChild<QLabel *>(QStringLiteral("problems"));
    QVERIFY(problems && problems->isVisible());
    QCOMPARE(
        problems->text().split(QLatin1Char('\n')),
        (QStringList{
            QStringLiteral("Problems:"),
            QStringLiteral("watch item 1: the time \"2400\" of BOSTON, MASSACHUSETTS is no time of day (HHMM, 0000 to "
                           "2359); left out"),
            QStringLiteral(
                "\"BOSTON, MASSACHUSETTS 0231 PRELIMINARY SURFACE ANALYSIS\": matches no broadcast in the schedule")}));
    // Removed, the entry that captures nothing is no problem any more.
    dialog.itemsTable()->setCurrentCell(0, 1);
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("&Remove selected"))
            b->click();
    // One line break means the heading and one problem: the message about the item dropped on
    // loading stays.
    QCOMPARE(problems->text().count(QLatin1Char('\n')), 1);

    // The folder of the settings file has become a file: OK cannot save, says so, stays open.
    QVERIFY(QDir(folder).removeRecursively());
    {
        // With a plain file where the folder was, no path below it can be opened, whatever rights
        // the test runs with.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    dialog.accept();
    auto *saveError = dialog.findChild<QLabel *>(QStringLiteral("saveError"));
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished, so this shows that accept()
    // stopped before closing.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(saveError && saveError->isVisible());
    QVERIFY2(saveError->text().startsWith(QLatin1String("Not saved: cannot write ") + ini),
             qPrintable(saveError->text()));
    // Once it can be written, OK saves what was chosen and closes.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    // The same dialog is used again: a failed save must not lose the list or block a second try.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    const WatchList saved = loadWatchList(ini);
    // One of three: the first was dropped on loading, the second removed by hand.
    QCOMPARE(saved.items.size(), 1);
    QCOMPARE(saved.items[0].describe(), QStringLiteral("every SURFACE ANALYSIS from BOSTON, MASSACHUSETTS"));
}

void TestWatchListDialog::addRefusedWithAWord_data()
{
    QTest::addColumn<int>("kind"); // the Kind box's row
    QTest::addColumn<QString>("station");
    // Holds a position or the path of a route file, depending on the kind.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("said");
    QTest::addRow("no entry selected") << 0 << QString() << QString() << "No schedule entry is selected";
    QTest::addRow("rule without a station") << 1 << QString() << QString() << "Name the station";
    QTest::addRow("no position") << 2 << QString() << "54 North"
                                 << "is no position";
    QTest::addRow("empty position") << 2 << QString() << QString() << "Type the position";
    QTest::addRow("no route file") << 3 << QString() << QString() << "Choose a route file";
    // Only the file name is expected, so the wording of the reason stays free.
    QTest::addRow("route file missing") << 3 << QString() << "/nonexistent/passage.txt"
                                        << "passage.txt";
}

void TestWatchListDialog::addRefusedWithAWord()
{
    QFETCH(int, kind);
    QFETCH(QString, station);
    QFETCH(QString, where);
    QFETCH(QString, said);
    ScheduleFiles data;
    QString error;
    QVERIFY2(data.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC));
    WatchListDialog dialog(dir.filePath(QStringLiteral("ORVANE.INI")), data.schedule, QString(), nullptr, clock);
    dialog.show();
    const QList<QComboBox *> boxes = dialog.findChildren<QComboBox *>();
    // The kind comes first, because choosing an area kind clears the station box.
    boxes.at(0)->setCurrentIndex(kind);
    boxes.at(1)->setCurrentText(station);
    // The same field takes positions and route paths, and is found by the example it shows while
    // empty.
    for (QLineEdit *e : dialog.findChildren<QLineEdit *>())
        if (e->placeholderText().startsWith(QLatin1String("54N")))
            e->setText(where);
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("&Add"))
            b->click();
    QCOMPARE(dialog.itemsTable()->rowCount(), 0);
    const auto *note = dialog.findChild<QLabel *>(QStringLiteral("addNote"));
    // isVisible is true only inside a shown dialog, which is why show() is called above.
    QVERIFY(note && note->isVisible());
    QVERIFY2(note->text().contains(said), qPrintable(note->text()));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestWatchListDialog)
#include "TestWatchListDialog.moc"
