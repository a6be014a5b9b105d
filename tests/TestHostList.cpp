// The host's extension list: the viewer's line first and once, other lines kept in order and
// byte for byte, CR LF line ends, and the list never created or damaged.
#include "Fixtures.h"
#include "HostList.h"
#include "InstallFixtures.h"

#include <QFileInfo>
#include <QtTest>

using namespace orvane;

class TestHostList : public QObject {
    Q_OBJECT
private slots:
    void rewrite_data();
    void rewrite();
    void missingListIsNotCreated();
    void listKeptWhenNewOneCannotBeMade();
    void hostPresence();
};

void TestHostList::rewrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("registering"); // false: the uninstaller's rewrite
    QTest::addColumn<QByteArray>("after");
    const QByteArray viewer = "Orvane.exe FaxOrvane\r\n";
    QTest::addRow("viewer, other, second viewer line")
        << QByteArray("Orvane.exe FaxOrvane\r\nWetter.exe Wetter\r\nOrvane.exe Old\r\n") << true
        << viewer + "Wetter.exe Wetter\r\n";
    QTest::addRow("empty list") << QByteArray() << true << viewer;
    QTest::addRow("order kept, viewer moved first")
        << QByteArray("A.exe a\r\nB.exe b\r\nOrvane.exe FaxOrvane\r\nC.exe c\r\n") << true
        << viewer + "A.exe a\r\nB.exe b\r\nC.exe c\r\n";
    QTest::addRow("case-sensitive prefix")
        << QByteArray("orvane.exe x\r\nOrvane.ex y\r\n") << true << viewer + "orvane.exe x\r\nOrvane.ex y\r\n";
    QTest::addRow("last line without line end")
        << QByteArray("A.exe a\r\nB.exe b") << true << viewer + "A.exe a\r\nB.exe b";
    QTest::addRow("LF-only lines come back with CR LF")
        << QByteArray("A.exe a\nB.exe b\n") << true << viewer + "A.exe a\r\nB.exe b\r\n";
    QTest::addRow("unregister drops every viewer line")
        << QByteArray("Orvane.exe FaxOrvane\r\nA.exe a\r\nOrvane.exeX\r\n") << false << QByteArray("A.exe a\r\n");
    QTest::addRow("unregister of a list without the viewer")
        << QByteArray("A.exe a\r\n") << false << QByteArray("A.exe a\r\n");
    // Lines longer than the host's 254-byte read buffer are judged whole.
    const QByteArray longLine = QByteArray(254, 'x') + "Orvane.exe tail\r\n";
    QTest::addRow("long line kept whole") << longLine << false << longLine;
    QTest::addRow("long viewer line dropped whole")
        << QByteArray("Orvane.exe ") + QByteArray(250, 'y') + "zz\r\nA.exe a\r\n"
        << false << QByteArray("A.exe a\r\n");
}

void TestHostList::rewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, registering);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/EXTENS.lst");
    QVERIFY(fixture::writeFile(list, before));
    QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    if (registering)
        RegisterWithHost(dir.path());
    else
        UnregisterFromHost(dir.path());
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/EXTENS.tmp")));
    // The host's file keeps the permissions the host gave it.
    QCOMPARE(QFileInfo(list).permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    if (registering) { // a second run changes nothing
        RegisterWithHost(dir.path());
        f.seek(0);
        QFile again(list);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), after);
    }
}

void TestHostList::missingListIsNotCreated()
{
    QTemporaryDir dir;
    RegisterWithHost(dir.path());
    UnregisterFromHost(dir.path());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestHostList::listKeptWhenNewOneCannotBeMade()
{
    QTemporaryDir dir;
    const QByteArray before = "A.exe a\r\n";
    QVERIFY(fixture::writeFile(dir.path() + QStringLiteral("/extens.LST"), before));
    // A folder in the place of the working file: it cannot be created.
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/EXTENS.tmp/x")));
    RegisterWithHost(dir.path());
    QCOMPARE(fixture::readAll(dir.path() + QStringLiteral("/extens.LST")), before);
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/EXTENS.tmp")).isDir());
}

void TestHostList::hostPresence()
{
    QTemporaryDir dir;
    QVERIFY(!CheckHostPresent(dir.path()));
    QDir().mkpath(dir.path() + QStringLiteral("/parnok.exe")); // a folder is no program
    QVERIFY(!CheckHostPresent(dir.path()));
    QDir().rmdir(dir.path() + QStringLiteral("/parnok.exe"));
    fixture::writeFile(dir.path() + QStringLiteral("/PARNOK.EXE"), "MZ");
    QVERIFY(CheckHostPresent(dir.path()));
}

QTEST_GUILESS_MAIN(TestHostList)
#include "TestHostList.moc"
