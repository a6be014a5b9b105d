// The uninstaller's dialog on the offscreen platform: Enter leaves without removing anything,
// OK removes and ends the dialog, and after a failed run the dialog stays for another try.
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "LogCtrl.h"
#include "ReportFixture.h"
#include "UninstallDialog.h"
#include "UninstallFixtures.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace orvane;

class TestUninstallDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void enterRemovesNothing();
    void okRemovesAndEnds();
    void failedRunKeepsTheDialog();

private:
    std::unique_ptr<fixture::ScratchHome> m_home;
    InstallFolders m_folders;
};

void TestUninstallDialog::init()
{
    m_home = std::make_unique<fixture::ScratchHome>();
    m_folders = {m_home->dataHome(), m_home->applications(), m_home->desktop()};
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    fixture::RecordingReport report;
    // The boxes recorded here are local, so a test's own list starts empty. If the installation
    // fails, QtTest skips the test that would follow.
    QVERIFY(RunInstall(m_folders, fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
}

void TestUninstallDialog::enterRemovesNothing()
{
    fixture::RecordingBoxes boxes;
    UninstallDialog dialog(m_folders, m_home->runtime(), boxes);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Uninstall a Tarvik Utility  =  Radiofax Orvane"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Abbrechen"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Rejected is 0, which is also the result of a dialog nobody has answered; only the hidden
    // window shows that Enter closed it.
    QVERIFY(!dialog.isVisible());
    QVERIFY(QFileInfo::exists(m_home->dataHome() + QStringLiteral("/TARVIK/Orvane")));
    QVERIFY(boxes.texts.isEmpty());
}

void TestUninstallDialog::okRemovesAndEnds()
{
    fixture::RecordingBoxes boxes;
    fixture::StandInProcess uninstallerProcess;
    UninstallDialog dialog(m_folders, m_home->runtime(), boxes);
    dialog.setWaitPid(uninstallerProcess.pid());
    dialog.show();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // The removal runs inside the click, so its results can be checked at once, without waiting.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("UNINSTALL OK!")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.progressBar()->value(), 100);
    QVERIFY(!QFileInfo::exists(m_home->dataHome() + QStringLiteral("/TARVIK/Orvane")));
    uninstallerProcess.end();
    // The outer folder can go only now, because the uninstaller's own file stays in it until the
    // process has ended.
    QVERIFY(fixture::waitUntilGone(m_home->dataHome() + QStringLiteral("/TARVIK")));
}

void TestUninstallDialog::failedRunKeepsTheDialog()
{
    const QString ini = m_home->dataHome() + QStringLiteral("/TARVIK/ORVANE.INI");
    // A folder with something in it stands where the settings file belongs, so deleting that path
    // as a file fails.
    QDir().mkpath(ini + QStringLiteral("/in-the-way"));
    fixture::RecordingBoxes boxes;
    fixture::StandInProcess uninstallerProcess;
    UninstallDialog dialog(m_folders, m_home->runtime(), boxes);
    dialog.setWaitPid(uninstallerProcess.pid());
    dialog.show();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(dialog.log()->toPlainText().contains(QStringLiteral("! UNINSTALL NOT OK !")));

    // The obstacle goes; OK once more finishes the removal.
    QDir(ini).removeRecursively();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // The failed run added no box, so the one entry belongs to the second run.
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("UNINSTALL OK!")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestUninstallDialog)
#include "TestUninstallDialog.moc"
