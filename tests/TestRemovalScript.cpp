// The removal script: its text for folder names a shell would otherwise read as code, and the
// real script waiting for the uninstaller's process before it removes anything.
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "RemovalScript.h"
#include "UninstallFixtures.h"

#include <QtTest>

#include <sys/stat.h>

using namespace orvane;

namespace {

// A folder name that runs commands if the script ever lets the shell read it unquoted.
const QString kNasty = QStringLiteral("My \"Apps\" it's $(touch pwned) `touch pwned2` ; touch pwned3 $HOME");

} // namespace

class TestRemovalScript : public QObject {
    Q_OBJECT
private slots:
    void scriptText();
    void removesAfterTheProcessEnds();
    void folderWithOthersStays();
};

void TestRemovalScript::scriptText()
{
    const QString folder = QStringLiteral("/home/u/") + kNasty + QStringLiteral("/TARVIK");
    const QString text = RemovalScriptText(QStringLiteral("/run/user/1000/TARVIK_DELETE.ab12Cd.sh"), 4242,
                                           folder + QStringLiteral("/Orvane_UnInstall"), folder);
    const QString quoted = QStringLiteral("'/home/u/My \"Apps\" it'\\''s $(touch pwned) `touch pwned2` ; "
                                          "touch pwned3 $HOME/TARVIK");
    QCOMPARE(text, QStringLiteral("#!/bin/sh\n"
                                  "# Finishes removing Orvane once its uninstaller has ended.\n"
                                  "while kill -0 4242 2>/dev/null; do sleep 0.2; done\n"
                                  "rm -f -- ")
                       + quoted
                       + QStringLiteral("/Orvane_UnInstall'\n"
                                        "rmdir -- ")
                       + quoted
                       + QStringLiteral("' 2>/dev/null\n"
                                        "rm -f -- '/run/user/1000/TARVIK_DELETE.ab12Cd.sh'\n"));
    // Partial removal: no folder line. No process to wait for: no loop that could name a group.
    const QString partial = RemovalScriptText(QStringLiteral("/s.sh"), 0, QStringLiteral("/p/u"), QString());
    QCOMPARE(partial, QStringLiteral("#!/bin/sh\n# Finishes removing Orvane once its uninstaller has ended.\n"
                                     "rm -f -- '/p/u'\nrm -f -- '/s.sh'\n"));
}

void TestRemovalScript::removesAfterTheProcessEnds()
{
    fixture::ScratchHome home;
    const QString parent = home.root() + QLatin1Char('/') + kNasty;
    const QString folder = parent + QStringLiteral("/TARVIK");
    const QString uninstaller = folder + QStringLiteral("/Orvane_UnInstall");
    QVERIFY(fixture::writeFile(uninstaller, "program"));
    fixture::StandInProcess uninstallerProcess;

    const QString script = WriteRemovalScript(home.runtime(), uninstallerProcess.pid(), uninstaller, folder);
    QVERIFY(!script.isEmpty());
    QCOMPARE(QFileInfo(script).absolutePath(), home.runtime());
    QVERIFY(QFileInfo(script).fileName().startsWith(QStringLiteral("TARVIK_DELETE.")));
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(script).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // While the uninstaller runs, nothing goes.
    QTest::qSleep(600);
    QVERIFY(QFileInfo::exists(uninstaller));
    uninstallerProcess.end();
    QVERIFY(fixture::waitUntilGone(script));
    QVERIFY(!QFileInfo::exists(uninstaller));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QFileInfo(parent).isDir());
    for (const QString &where : {home.runtime(), parent, home.root()})
        for (const char *name : {"pwned", "pwned2", "pwned3"})
            QVERIFY2(!QFileInfo::exists(where + QLatin1Char('/') + QLatin1String(name)), name);
}

void TestRemovalScript::folderWithOthersStays()
{
    fixture::ScratchHome home;
    const QString folder = home.root() + QStringLiteral("/TARVIK");
    QVERIFY(fixture::writeFile(folder + QStringLiteral("/Orvane_UnInstall"), "program"));
    QVERIFY(fixture::writeFile(folder + QStringLiteral("/sub/keep.txt"), "host data"));
    // Ended by the test once the script waits on it: the number of a process that has already
    // ended may belong to another one by the time the script looks.
    fixture::StandInProcess uninstallerProcess;
    QVERIFY(uninstallerProcess.pid() > 0);
    const QString script = WriteRemovalScript(home.runtime(), uninstallerProcess.pid(),
                                              folder + QStringLiteral("/Orvane_UnInstall"), folder);
    QVERIFY(!script.isEmpty());
    uninstallerProcess.end();
    QVERIFY(fixture::waitUntilGone(script));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Orvane_UnInstall")));
    // Only an empty folder is removed, never what is in it.
    QCOMPARE(fixture::readAll(folder + QStringLiteral("/sub/keep.txt")), QByteArray("host data"));
}

QTEST_GUILESS_MAIN(TestRemovalScript)
#include "TestRemovalScript.moc"
