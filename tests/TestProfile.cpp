// The settings file: opened once for the run and written back once, whatever form the path has.
#include "Profile.h"
#include "ViewState.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

class TestProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        closeProfile();
        g_settingsPath.clear();
    }

    // Started from "/" the path is "//ORVANE.INI"; the open file must still be recognised, or
    // every call reads the file afresh (and writes the last change back at once).
    void oneOpenFileForTheRun_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addRow("plain path") << "/ORVANE.INI";
        QTest::addRow("doubled separator, as from the root folder") << "//ORVANE.INI";
        QTest::addRow("a dot folder") << "/./ORVANE.INI";
    }
    void oneOpenFileForTheRun()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ORVANE.INI"));
        g_settingsPath = dir.path() + suffix;
        writeProfileInt("SECTION", "first", 7);
        QCOMPARE(profileInt("SECTION", "first", 0), 7);
        writeProfileInt("SECTION", "second", -3);
        QCOMPARE(profileInt("SECTION", "second", 0), -3);
        QVERIFY2(!QFile::exists(file), "written before the end of the run");
        closeProfile();
        QSettings ini(file, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("SECTION/first")).toInt(), 7);
        QCOMPARE(ini.value(QStringLiteral("SECTION/second")).toInt(), -3);
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "TestProfile.moc"
