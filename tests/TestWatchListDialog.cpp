// The watch list dialog, offscreen: the selected entry added from the form, the next captures
// with countdowns that run on the clock, an item switched off, the settings saved on OK.
#include "CaptureParts.h"
#include "ScheduleFiles.h"
#include "Cp1252.h"
#include "WatchListDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

class TestWatchListDialog : public QObject {
    Q_OBJECT
private slots:
    void addWatchAndSave();
};

void TestWatchListDialog::addWatchAndSave()
{
    ScheduleFiles data;
    QString error;
    QVERIFY2(data.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    const ListRecord *entry = nullptr;
    for (int n = 0; n < data.entries.Count() && !entry; ++n) {
        const ListRecord *e = data.entries.at(n);
        if (e->time() == 233 && fromCp1252(e->contents()).startsWith(QLatin1String("PRELIMINARY SURFACE")))
            entry = e;
    }
    QVERIFY(entry);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC));
    WatchListDialog dialog(ini, data.schedule, QStringLiteral("BOSTON, MASSACHUSETTS"), entry, clock);
    dialog.show();

    // The selected entry, on the frequency the form offers first after "best on the air".
    auto *frequency = dialog.findChildren<QComboBox *>().at(2);
    QVERIFY(frequency->count() > 1);
    QCOMPARE(frequency->itemText(1), QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    frequency->setCurrentIndex(2); // 6340.5
    QPushButton *add = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("&Add"))
            add = b;
    QVERIFY(add);
    add->click();
    QCOMPARE(dialog.itemsTable()->rowCount(), 1);
    QCOMPARE(dialog.itemsTable()->item(0, 1)->text(), QStringLiteral("BOSTON, MASSACHUSETTS 0233 PRELIMINARY SURFACE ANALYSIS"));
    QCOMPARE(dialog.nextTable()->rowCount(), 1);
    QCOMPARE(dialog.nextTable()->item(0, 1)->text(), QStringLiteral("in 33m00s"));
    QCOMPARE(dialog.nextTable()->item(0, 4)->text(), QStringLiteral("6340.5 (6338.6)"));

    // The countdown runs on the clock.
    clock.advance(10 * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.nextTable()->item(0, 1)->text(), QStringLiteral("in 32m50s"), 3000);

    // A rule beside it: the 0233 both ask for is one capture.
    WatchItem rule;
    rule.kind = WatchKind::Contents;
    rule.station = QStringLiteral("BOSTON");
    dialog.addItem(rule);
    QVERIFY(dialog.nextTable()->rowCount() > 10);
    int at0233 = 0;
    for (int r = 0; r < dialog.nextTable()->rowCount(); ++r)
        at0233 += dialog.nextTable()->item(r, 0)->text() == QLatin1String("0233") ? 1 : 0;
    QCOMPARE(at0233, 1);
    // Switched off: gone from the next captures, kept in the list.
    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog.nextTable()->rowCount(), 1);

    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(dialog.grab().save(QStringLiteral(ORVANE_BINARY_DIR "/tests/watch-dialog.png"))); // to look at
    dialog.itemsTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    for (QSpinBox *s : dialog.findChildren<QSpinBox *>())
        if (s->specialValueText() == QLatin1String("no radio control"))
            s->setValue(1);
    dialog.accept();
    const WatchList saved = loadWatchList(ini);
    QCOMPARE(saved.items.size(), 2);
    QCOMPARE(saved.items[0].frequencyHz, 6340500);
    QVERIFY(!saved.items[1].enabled);
    QCOMPARE(saved.settings.rig.model, 1);
}

QTEST_MAIN(TestWatchListDialog)
#include "TestWatchListDialog.moc"
