// Shortcuts as desktop entries: the working folder rule, values that survive any folder name
// (checked by desktop-file-validate and by reading the entry back), and the failure texts.
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "Shortcut.h"

#include <QFileInfo>
#include <QtTest>

using namespace orvane;

class TestShortcut : public QObject {
    Q_OBJECT
private slots:
    void workingFolder_data();
    void workingFolder();
    void anyFolderNameSurvives_data();
    void anyFolderNameSurvives();
    void failureTexts_data();
    void failureTexts();
    void existingShortcutReplaced();
};

void TestShortcut::workingFolder_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("folder");
    QTest::addRow("install folder") << QStringLiteral("/opt/Program Files/TARVIK/Orvane")
                                    << QStringLiteral("/opt/Program Files/TARVIK");
    QTest::addRow("only a leading separator: whole") << QStringLiteral("/Orvane") << QStringLiteral("/Orvane");
    QTest::addRow("no separator: whole") << QStringLiteral("Orvane") << QStringLiteral("Orvane");
    QTest::addRow("trailing separator") << QStringLiteral("/a/") << QStringLiteral("/a");
}

void TestShortcut::workingFolder()
{
    QFETCH(QString, target);
    QFETCH(QString, folder);
    QCOMPARE(ShortcutWorkingFolder(target), folder);
}

void TestShortcut::anyFolderNameSurvives_data()
{
    QTest::addColumn<QString>("folder"); // below a temporary folder
    QTest::addRow("plain") << QStringLiteral("TARVIK");
    QTest::addRow("blanks") << QStringLiteral("Program Files/TARVIK");
    QTest::addRow("leading blank") << QStringLiteral(" lead/TARVIK");
    QTest::addRow("shell characters") << QStringLiteral("a\"b'c$HOME`id`;&|/TARVIK");
    QTest::addRow("backslashes and percent") << QStringLiteral("x\\y %f %%u/TARVIK");
    QTest::addRow("non-ASCII") << QString::fromUtf8("Søkøl Ä 日本/TARVIK");
}

void TestShortcut::anyFolderNameSurvives()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString target = dir.path() + QLatin1Char('/') + folder + QStringLiteral("/Orvane");
    const QString link = dir.path() + QStringLiteral("/Orvane.desktop");
    QStringList problems;
    QVERIFY(
        CreateShortcut(target, link, QStringLiteral("Orvane"), target, 0, [&](const QString &t) { problems << t; }));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));

    bool valid = false;
    const QString output = fixture::validateDesktopEntry(link, &valid);
    QVERIFY2(valid && !output.contains(QStringLiteral("error")), qPrintable(output));
    const auto keys = fixture::desktopEntryKeys(link);
    QCOMPARE(fixture::desktopExecProgram(keys.value(QStringLiteral("Exec"))), target);
    QCOMPARE(fixture::unescapeDesktopString(keys.value(QStringLiteral("Path"))), ShortcutWorkingFolder(target));
    QCOMPARE(fixture::unescapeDesktopString(keys.value(QStringLiteral("Icon"))), target);
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Orvane"));
    QCOMPARE(keys.value(QStringLiteral("Comment")), QStringLiteral("Orvane"));
    QVERIFY(QFileInfo(link).permissions() & QFileDevice::ExeUser);
}

void TestShortcut::failureTexts_data()
{
    QTest::addColumn<QString>("target"); // below a temporary folder unless it is relative
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("linkFolderExists");
    QTest::addColumn<QStringList>("problems");
    QTest::addRow("line break in the target")
        << QStringLiteral("/a\nb/Orvane") << QStringLiteral("Orvane") << true
        << QStringList{QStringLiteral("SetPath failed!"), QStringLiteral("Working Directory failed!")};
    QTest::addRow("relative target") << QStringLiteral("@TARVIK/Orvane") << QStringLiteral("Orvane") << true
                                     << QStringList{QStringLiteral("SetPath failed!"),
                                                    QStringLiteral("Working Directory failed!")};
    QTest::addRow("control character in the description")
        << QStringLiteral("/TARVIK/Orvane") << QStringLiteral("Orv\tane") << true
        << QStringList{QStringLiteral("SetDescription failed!")};
    QTest::addRow("group folder missing") << QStringLiteral("/TARVIK/Orvane") << QStringLiteral("Orvane") << false
                                          << QStringList{QStringLiteral("Save failed!")};
}

void TestShortcut::failureTexts()
{
    QFETCH(QString, target);
    QFETCH(QString, description);
    QFETCH(bool, linkFolderExists);
    QFETCH(QStringList, problems);
    QTemporaryDir dir;
    target = target.startsWith(QLatin1Char('@')) ? target.mid(1) : dir.path() + target;
    const QString link =
        dir.path() + (linkFolderExists ? QString() : QStringLiteral("/missing")) + QStringLiteral("/Orvane.desktop");
    QStringList seen;
    const bool saved = CreateShortcut(target, link, description, target, 0, [&](const QString &t) { seen << t; });
    QCOMPARE(seen, problems);
    QCOMPARE(saved, linkFolderExists);
    QCOMPARE(QFileInfo::exists(link), linkFolderExists);
}

void TestShortcut::existingShortcutReplaced()
{
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/Orvane.desktop");
    fixture::writeFile(link, "[Desktop Entry]\nName=Old\n");
    QVERIFY(CreateShortcut(QStringLiteral("/new/Orvane"), link, QStringLiteral("Orvane"), QString(), 0,
                           [](const QString &t) { QFAIL(qPrintable(t)); }));
    QCOMPARE(fixture::desktopEntryKeys(link).value(QStringLiteral("Name")), QStringLiteral("Orvane"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestShortcut)
#include "TestShortcut.moc"
