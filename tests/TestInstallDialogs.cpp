// The installer's dialogs on the offscreen platform: the drawn button's colours by pixels, a
// click on "Start Install", Esc before a run, and the program-directory dialog.
#include "InstallButton.h"
#include "InstallDialog.h"
#include "InstallFixtures.h"
#include "LogCtrl.h"
#include "ProgramDirDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace orvane;

namespace {

// Adds one for each pixel that equals the colour exactly, as the bool converts to 0 or 1. Blended
// pixels at the edges of smoothed glyphs match neither colour, so the result is a lower bound on
// what was drawn.
int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Answers the next modal dialog that opens with `act`.
void whenModalOpens(const std::function<void(QWidget *)> &act)
{
    // Must be called before the call that opens the dialog, since that call blocks: the zero timer
    // fires from the dialog's own event loop. The lambda holds its own copy of act, because the
    // caller's temporary is gone by then. act has to close the dialog, or the blocking call does
    // not return.
    QTimer::singleShot(0, [act] {
        QWidget *w = QApplication::activeModalWidget();
        QVERIFY(w);
        act(w);
    });
}

} // namespace

class TestInstallDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by the _data suffix and runs the slot once for each row.
    void buttonColours_data();
    void buttonColours();
    void startInstallInstalls();
    void escapeInstallsNothing();
    void programDirTrimsOneSeparator_data();
    void programDirTrimsOneSeparator();
    void changedProgramDirIsUsed();
};

void TestInstallDialogs::buttonColours_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("raised") << false << true;
    QTest::addRow("pressed: sunken") << true << true;
    QTest::addRow("disabled: grey-blue text") << false << false;
}

void TestInstallDialogs::buttonColours()
{
    QFETCH(bool, pressed);
    QFETCH(bool, enabled);
    InstallButton button(QStringLiteral("Start Install"));
    button.resize(90, 28);
    button.setDown(pressed);
    button.setEnabled(enabled);
    const QImage image = button.grab().toImage();
    // Measured on the grabbed image, not taken from the 90 x 28 above, so the edge probes still
    // hit the last row and column if the grab is scaled by the device pixel ratio.
    const int w = image.width(), h = image.height();

    QCOMPARE(image.pixelColor(3, 3), InstallButtonColours::Face());
    // The light edge changes sides with the state. Raised, at 90 x 28: (45, 0) and (0, 14) are
    // Light, (45, 27) and (89, 14) are Dark; pressed, the two swap.
    const QColor topLeft = pressed ? InstallButtonColours::Dark() : InstallButtonColours::Light();
    const QColor bottomRight = pressed ? InstallButtonColours::Light() : InstallButtonColours::Dark();
    QCOMPARE(image.pixelColor(w / 2, 0), topLeft);
    QCOMPARE(image.pixelColor(0, h / 2), topLeft);
    QCOMPARE(image.pixelColor(w / 2, h - 1), bottomRight);
    QCOMPARE(image.pixelColor(w - 1, h / 2), bottomRight);
    // The text is drawn in its colour, and never in the other state's colour.
    const QColor text = enabled ? InstallButtonColours::Text() : InstallButtonColours::DisabledText();
    const QColor other = enabled ? InstallButtonColours::DisabledText() : InstallButtonColours::Text();
    // How many pixels carry the pure colour depends on the font, so this asks only for more than a
    // few; the other state's colour must not occur at all.
    QVERIFY(countColour(image, text) > 10);
    QCOMPARE(countColour(image, other), 0);
}

void TestInstallDialogs::startInstallInstalls()
{
    fixture::ScratchHome home;
    fixture::RecordingBoxes boxes;
    InstallDialog dialog({home.dataHome(), home.applications(), home.desktop()},
                         fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), boxes);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Install  Tarvik Utility - VevedOri Orvane      (Vers.1.0)  "));
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(188, 191, 202));
    QCOMPARE(dialog.log()->palette().color(QPalette::Base), QColor(248, 252, 255));
    QCOMPARE(dialog.statusBox()->title(), QStringLiteral("Install : "));
    QCOMPARE(dialog.progressBar()->value(), 0);
    dialog.show();
    // The spy has to exist before the click: the installation runs inside the click's handling,
    // and the checks after it do not wait.
    QSignalSpy finished(&dialog, &QDialog::finished);

    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    // 0 is also the value of QDialog::Rejected, so the result code says nothing of success; the
    // box, the title and the log do.
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("    INSTALLATION OK !                     ")});
    QCOMPARE(dialog.statusBox()->title(), QStringLiteral("Install: OK"));
    QCOMPARE(dialog.progressBar()->value(), 100);
    QVERIFY(dialog.log()->toPlainText().contains(QStringLiteral("******* INSTALL OK *******")));
    QVERIFY(QFileInfo::exists(home.dataHome() + QStringLiteral("/TARVIK/DATA/orvaneset.dat")));
}

void TestInstallDialogs::escapeInstallsNothing()
{
    fixture::ScratchHome home;
    fixture::RecordingBoxes boxes;
    {
        // The inner scope destroys the dialog before the checks, so anything done while closing or
        // destroying it would show up too.
        InstallDialog dialog({home.dataHome(), home.applications(), home.desktop()},
                             fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), boxes);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
    QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/TARVIK")));
    QVERIFY(boxes.texts.isEmpty());
}

void TestInstallDialogs::programDirTrimsOneSeparator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("programDir");
    QTest::addRow("trailing separator") << QStringLiteral("/opt/Apps/") << QStringLiteral("/opt/Apps");
    // Only the last character goes, so "/opt/Apps//" keeps one separator at its end.
    QTest::addRow("two trailing separators: one goes") << QStringLiteral("/opt/Apps//") << QStringLiteral("/opt/Apps/");
    QTest::addRow("none") << QStringLiteral("/opt/Apps") << QStringLiteral("/opt/Apps");
    QTest::addRow("empty") << QString() << QString();
}

void TestInstallDialogs::programDirTrimsOneSeparator()
{
    QFETCH(QString, typed);
    QFETCH(QString, programDir);
    ProgramDirDialog dialog(QStringLiteral("/old"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change default Program Directory "));
    QCOMPARE(dialog.edit()->text(), QStringLiteral("/old"));
    dialog.edit()->setText(typed);
    dialog.accept();
    QCOMPARE(dialog.programDir(), programDir);

    // The same text is typed but the dialog is rejected: the folder given to the constructor must
    // stand, whatever the edit field holds.
    ProgramDirDialog cancelled(QStringLiteral("/old"));
    cancelled.edit()->setText(typed);
    cancelled.reject();
    QCOMPARE(cancelled.programDir(), QStringLiteral("/old"));
}

void TestInstallDialogs::changedProgramDirIsUsed()
{
    fixture::ScratchHome home;
    fixture::RecordingBoxes boxes;
    InstallDialog dialog({home.dataHome(), home.applications(), home.desktop()},
                         fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), boxes);
    const QString apps = home.root() + QStringLiteral("/Apps");
    whenModalOpens([&](QWidget *w) {
        auto *d = qobject_cast<ProgramDirDialog *>(w);
        QVERIFY(d);
        // Typed with a trailing separator, so the comparison with apps below also proves that the
        // trimmed folder, not the raw text, reaches the install dialog.
        d->edit()->setText(apps + QLatin1Char('/'));
        QTest::keyClick(d->edit(), Qt::Key_Return); // OK is the default button
    });
    dialog.changeProgramDir();
    QCOMPARE(dialog.folders().programDir, apps);
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    QVERIFY(QFileInfo(apps + QStringLiteral("/TARVIK/Orvane")).isExecutable());
    // The folder the dialog started with must stay untouched, or the change would have added an
    // installation instead of moving it.
    QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/TARVIK")));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestInstallDialogs)
#include "TestInstallDialogs.moc"
