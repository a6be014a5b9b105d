// The capture service's two user units, the installed one and the copy for a build: the same
// stop and sandbox lines in both, only the service signalled on a stop, no ordering on targets
// a user manager does not have, and what systemd says of them (verify, and the exposure score
// of its security review, which a lost sandbox line would raise).
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPackaged = QStringLiteral(ORVANE_SOURCE_DIR "/packaging/orvane-fax-watch.service.in");
const QString kPerUser = QStringLiteral(ORVANE_SOURCE_DIR "/tools/orvane-fax/watch/orvane-fax-watch.service");
const QString kProgram = QStringLiteral(ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax");

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The unit's settings, "Key=value" lines, comments and sections left out.
QStringList settings(const QString &unit)
{
    QStringList out;
    for (const QString &line : unit.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1Char('[')))
            out << line;
    return out;
}

// The unit as systemd would read it, with a program that is there.
QString runnable(const QString &source, const QString &dir)
{
    QString unit = readText(source);
    unit.replace(QRegularExpression(QStringLiteral("^ExecStart=.*$"), QRegularExpression::MultilineOption),
                 QStringLiteral("ExecStart=\"%1\" watch").arg(kProgram));
    unit.replace(QRegularExpression(QStringLiteral("^WorkingDirectory=.*$"), QRegularExpression::MultilineOption),
                 QString());
    const QString path = dir + QStringLiteral("/orvane-fax-watch.service");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(unit.toUtf8()) != unit.toUtf8().size())
        return QString();
    return path;
}

} // namespace

class TestServiceUnit : public QObject {
    Q_OBJECT
private slots:
    void unitsInStep();
    void systemdReadsThem_data();
    void systemdReadsThem();
};

void TestServiceUnit::unitsInStep()
{
    const QStringList packaged = settings(readText(kPackaged));
    const QStringList perUser = settings(readText(kPerUser));
    QVERIFY(!packaged.isEmpty() && !perUser.isEmpty());
    // Every setting of the copy for a build is in the installed unit too, but for where the
    // program is and which watch list it runs.
    for (const QString &line : perUser)
        if (!line.startsWith(QLatin1String("ExecStart=")) && !line.startsWith(QLatin1String("WorkingDirectory=")))
            QVERIFY2(packaged.contains(line), qPrintable(line));
    for (const QStringList &unit : {packaged, perUser}) {
        QVERIFY(unit.contains(QStringLiteral("KillMode=mixed")));
        QVERIFY(unit.contains(QStringLiteral("NoNewPrivileges=yes")));
        QVERIFY(unit.contains(QStringLiteral("ProtectSystem=strict")));
        QVERIFY(unit.contains(QStringLiteral("PrivateTmp=yes")));
        QVERIFY(unit.contains(QStringLiteral("ReadWritePaths=%h/Pictures/Radiofax %t")));
        // The lock's folder, the one every session of the user finds.
        QVERIFY(unit.contains(QStringLiteral("ReadWritePaths=%h/.local/state/orvane")));
        const QString after = unit.filter(QRegularExpression(QStringLiteral("^After="))).join(QLatin1Char(' '));
        QVERIFY2(!after.contains(QLatin1String("sound.target")) && !after.contains(QLatin1String("network.target")),
                 qPrintable(after));
    }
}

void TestServiceUnit::systemdReadsThem_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("installed") << kPackaged;
    QTest::addRow("copy for a build") << kPerUser;
}

void TestServiceUnit::systemdReadsThem()
{
    QFETCH(QString, source);
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze is not installed");
    QTemporaryDir dir;
    QTemporaryDir runtime; // a user manager's runtime folder, as systemd-analyze --user wants one
    const QString unit = runnable(source, dir.path());
    QVERIFY(!unit.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(analyze, {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("--man=no"), unit});
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAll().constData());

    run.start(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"), QStringLiteral("--user"), unit});
    QVERIFY(run.waitForFinished(60000));
    const QString review = QString::fromUtf8(run.readAll());
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for \\S+: (\\d+\\.\\d)")).match(review);
    QVERIFY2(level.hasMatch(), qPrintable(review));
    // 9.8 with no sandbox; 2.8 with it (a user service cannot have a private network or devices).
    QVERIFY2(level.captured(1).toDouble() <= 3.0, qPrintable(review));
}

QTEST_GUILESS_MAIN(TestServiceUnit)
#include "TestServiceUnit.moc"
