// The capture runner against the faults of an unattended run: a small card full at the start
// (its own limits clear it, or it gets room back later), what killed saves left, a rehearsed
// day that must not age the real pictures, a recorder that hangs, the lock seen from sessions
// with other runtime folders, a route that is a FIFO, a watch list deleted or written over, and
// the folder's upkeep off the thread that reads the sound. The recorder is a stand-in `parec`
// on PATH; the full card a real tmpfs in the test's own mount namespace.
#include "CaptureFixtures.h"
#include "CaptureRunner.h"
#include "PrivateMounts.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A picture of ours, dated by its name.
void writePicture(const QString &path, const QDateTime &start, int kilobytes = 1)
{
    QImage image(32, 16, QImage::Format_Grayscale8);
    image.fill(200);
    image.setText(QStringLiteral("StartTime"), start.toString(Qt::ISODate));
    QVERIFY(image.save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(QByteArray(kilobytes * 1024, '\0'));
}

QString pictureName(const QDateTime &start, const QString &contents = QStringLiteral("SURFACE ANALYSIS"))
{
    return pictureFileName(start, QStringLiteral("ALPHA, NORTH SEA"), contents);
}

// The same, false when it did not fit (a full card).
bool savePicture(const QString &path, const QDateTime &start, int kilobytes)
{
    QImage image(32, 16, QImage::Format_Grayscale8);
    image.fill(200);
    image.setText(QStringLiteral("StartTime"), start.toString(Qt::ISODate));
    QFile f(path);
    const bool ok = image.save(path) && f.open(QIODevice::Append)
                    && f.write(QByteArray(kilobytes * 1024, '\0')) == kilobytes * 1024 && f.flush();
    if (!ok)
        QFile::remove(path);
    return ok;
}

// A file of `bytes`; false when it did not fit.
bool fill(const QString &path, qint64 bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(int(bytes), 'x')) == bytes && f.flush();
}

void setAge(const QString &path, int seconds)
{
    const time_t t = time(nullptr) - seconds;
    const utimbuf times{t, t};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// A runner on ALPHA's charts with its own home, settings, pictures and recorder.
class Rig {
public:
    Rig()
    {
        m_oldPath = qgetenv("PATH");
        m_oldHome = qgetenv("HOME");
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(home());
        QDir().mkpath(bin());
        QDir().mkpath(pictures());
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("PATH", QFile::encodeName(bin()) + ':' + m_oldPath);
        // The stand-in recorder: each start noted; silent for the first `starts` runs given in
        // its "silent" file, then sound (zeros, about as fast as a card gives them).
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "echo started >> \"%1/starts\"\n"
                           "n=$(wc -l < \"%1/starts\")\n"
                           "if [ \"$n\" -le \"$(cat \"%1/silent\" 2>/dev/null || echo 0)\" ]; then exec sleep 600; fi\n"
                           "while :; do head -c 1600 /dev/zero; sleep 0.1; done\n")
                .arg(bin());
        QFile parec(bin() + QStringLiteral("/parec"));
        if (parec.open(QIODevice::WriteOnly))
            parec.write(script.toUtf8());
        parec.close();
        parec.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeList();
    }
    ~Rig()
    {
        runner.reset();
        // The recorders it ended are the application's until reaped: reaped here.
        for (QProcess *recorder : QCoreApplication::instance()->findChildren<QProcess *>())
            recorder->waitForFinished(5000);
        qputenv("PATH", m_oldPath);
        qputenv("HOME", m_oldHome);
        if (m_oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString bin() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString pictures() const { return m_dir.filePath(QStringLiteral("pictures")); }
    QString ini() const { return m_dir.filePath(QStringLiteral("ORVANE.INI")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Every chart of ALPHA, kept `keepDays` days and `keepMegabytes` MB; more items after.
    void writeList(int keepDays = 10, int keepMegabytes = 0, const QString &route = QString())
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.clear();
        s.setValue(QStringLiteral("WATCH/keepdays"), keepDays);
        s.setValue(QStringLiteral("WATCH/keepmb"), keepMegabytes);
        s.beginWriteArray(QStringLiteral("WATCHLIST"), route.isEmpty() ? 1 : 2);
        s.setArrayIndex(0);
        s.setValue(QStringLiteral("kind"), QStringLiteral("contents"));
        s.setValue(QStringLiteral("station"), QStringLiteral("ALPHA"));
        if (!route.isEmpty()) {
            s.setArrayIndex(1);
            s.setValue(QStringLiteral("kind"), QStringLiteral("route"));
            s.setValue(QStringLiteral("route"), route);
        }
        s.endArray();
    }

    void silentFor(int starts)
    {
        QFile f(bin() + QStringLiteral("/silent"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(starts));
    }
    int recorderStarts() const
    {
        QFile f(bin() + QStringLiteral("/starts"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    CaptureRunnerOptions options() const
    {
        CaptureRunnerOptions o;
        o.settingsPath = ini();
        o.outDir = pictures();
        o.rate = 8000;
        o.inputStallMs = 400;
        o.folderRetryMs = 300;
        return o;
    }

    bool start(CaptureRunnerOptions o, QString *error)
    {
        runner = std::make_unique<CaptureRunner>(m_data.schedule, o, clock);
        runner->onLog = [this](const QString &kind, const QString &text) { log << kind + QLatin1Char(' ') + text; };
        return runner->start(error);
    }
    bool start(QString *error = nullptr)
    {
        QString ignored;
        return start(options(), error ? error : &ignored);
    }

    // Waits for a log line starting with `prefix`; true when it came.
    bool waitFor(const QString &prefix, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return !lines(prefix).isEmpty(); }, timeoutMs);
    }
    QStringList lines(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : log)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    QString logText() const { return log.join(QLatin1Char('\n')); }

    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<CaptureRunner> runner;
    QStringList log;

private:
    QTemporaryDir m_dir;
    ScheduleFiles m_data = captureData();
    QByteArray m_oldPath, m_oldHome, m_oldRuntime;
};

} // namespace

class TestCaptureRunner : public QObject {
    Q_OBJECT
private slots:
    void startsOnAFullCard_data();
    void startsOnAFullCard();
    void killedSavesLeaveNothingBehind();
    void rehearsedDayAgesNoPicture_data();
    void rehearsedDayAgesNoPicture();
    void recorderThatHangs();
    void oneLockForEverySession_data();
    void oneLockForEverySession();
    void routeThatIsAFifo();
    void watchListGoneOrWrittenOver_data();
    void watchListGoneOrWrittenOver();
    void upkeepOffTheSoundThread();
};

void TestCaptureRunner::startsOnAFullCard_data()
{
    QTest::addColumn<bool>("limitsMakeRoom"); // old pictures of ours fill the card, else the user's file
    QTest::addRow("its limits make room") << true;
    QTest::addRow("no room until the user makes some") << false;
}

void TestCaptureRunner::startsOnAFullCard()
{
    QFETCH(bool, limitsMakeRoom);
    Rig rig;
    if (!fixture::mountTmpfs(rig.pictures(), 256 * 1024))
        QSKIP("no mount namespace of its own here (a chroot, or user namespaces switched off): no tmpfs to fill");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString dir = rig.pictures() + QLatin1Char('/');
    if (limitsMakeRoom) {
        // Pictures a month old and more, past the 10 days kept, fill the card.
        for (int day = 0; savePicture(dir + pictureName(now.addDays(-40 - day)), now.addDays(-40 - day), 24); ++day) { }
    } else {
        QVERIFY(savePicture(dir + pictureName(now.addDays(-1)), now.addDays(-1), 24));
        for (int i = 0; fill(dir + QStringLiteral("filler%1").arg(i), 16 * 1024); ++i) { }
    }
    // To its last page.
    for (int i = 0; fill(dir + QStringLiteral("crumb%1").arg(i), 1); ++i) { }
    QVERIFY(!fill(dir + QStringLiteral("probe"), 1));

    QString error;
    QVERIFY2(rig.start(rig.options(), &error), qPrintable(error));
    if (limitsMakeRoom) {
        // The probe follows the upkeep in the same turn: once the removals are told, it is done.
        QVERIFY(rig.waitFor(QStringLiteral("removed ")));
        QVERIFY2(rig.lines(QStringLiteral("folder ")).isEmpty(), qPrintable(rig.logText()));
        QVERIFY2(rig.runner->warnings().isEmpty(), qPrintable(rig.runner->warnings().join(QLatin1Char('\n'))));
    } else {
        // Told once, on the page too, and tried again until the card has room.
        QVERIFY2(rig.waitFor(QStringLiteral("folder cannot write in the picture folder ")), qPrintable(rig.logText()));
        QVERIFY(
            rig.lines(QStringLiteral("folder "))[0].contains(QLatin1String("No space left on device; trying again")));
        QCOMPARE(rig.runner->warnings().size(), 1); // on the page too
        QVERIFY(rig.runner->warnings()[0].contains(QLatin1String("No space left on device")));
        QTest::qWait(1000); // tried again meanwhile, and not told again
        QCOMPARE(rig.lines(QStringLiteral("folder ")).size(), 1);
        for (int i = 0; QFile::remove(dir + QStringLiteral("filler%1").arg(i)); ++i) { }
        QVERIFY2(rig.waitFor(QStringLiteral("folder the picture folder ")), qPrintable(rig.logText()));
        QVERIFY(rig.lines(QStringLiteral("folder "))[1].endsWith(QLatin1String("takes pictures again")));
        QVERIFY(rig.runner->warnings().isEmpty());
    }
    rig.runner.reset();
    fixture::unmount(rig.pictures());
}

void TestCaptureRunner::killedSavesLeaveNothingBehind()
{
    Rig rig;
    const QString dir = rig.pictures() + QLatin1Char('/');
    const QString picture = pictureName(QDateTime::currentDateTimeUtc().addSecs(-3600));
    // What killed saves leave: our temporary names, an hour old; one being written now; the
    // user's own temporary file; and a link named like ours, to a file elsewhere.
    const QStringList stale{QLatin1Char('.') + picture + QStringLiteral(".k3x9a1.part"),
                            QStringLiteral("..orvane-watch-probe.1z141z3.part")};
    const QStringList kept{QLatin1Char('.') + picture + QStringLiteral(".abc.part"),
                           QStringLiteral(".notes.txt.abc.part")};
    for (const QString &name : stale + kept)
        QVERIFY(fill(dir + name, 100));
    for (const QString &name : stale + QStringList{kept[1]})
        setAge(dir + name, 3600);
    const QString outside = rig.path(QStringLiteral("precious"));
    QVERIFY(fill(outside, 10));
    setAge(outside, 3600);
    const QString link = QLatin1Char('.') + picture + QStringLiteral(".link.part");
    QVERIFY(QFile::link(outside, dir + link));

    QVERIFY(rig.start());
    for (const QString &name : stale)
        QVERIFY2(rig.waitFor(QStringLiteral("removed %1 (left by a save that did not finish)").arg(name)),
                 qPrintable(rig.logText()));
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QStringList expected = kept + QStringList{link};
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(QFile::exists(outside));
}

void TestCaptureRunner::rehearsedDayAgesNoPicture_data()
{
    QTest::addColumn<int>("clockDays");   // the rehearsed clock, days from the real one
    QTest::addColumn<int>("pictureDays"); // the picture's age by the real clock
    QTest::addColumn<bool>("removed");
    // Kept 10 days, by the earlier of the two clocks.
    QTest::addRow("a later day: a picture of yesterday stays") << 40 << 1 << false;
    QTest::addRow("a later day: an old one goes") << 40 << 20 << true;
    QTest::addRow("an earlier day: older than 10 days before it") << -30 << 45 << true;
    QTest::addRow("an earlier day: from after it") << -30 << 2 << false;
}

void TestCaptureRunner::rehearsedDayAgesNoPicture()
{
    QFETCH(int, clockDays);
    QFETCH(int, pictureDays);
    QFETCH(bool, removed);
    Rig rig;
    const QDateTime real = QDateTime::currentDateTimeUtc();
    rig.clock.set(real.addDays(clockDays));
    // A witness dated so that every clock removes it: when it is gone, the upkeep has run.
    const QString witness = pictureName(real.addDays(std::min(0, clockDays) - 100), QStringLiteral("WITNESS"));
    writePicture(rig.pictures() + QLatin1Char('/') + witness, real.addDays(std::min(0, clockDays) - 100));
    const QString name = pictureName(real.addDays(-pictureDays));
    writePicture(rig.pictures() + QLatin1Char('/') + name, real.addDays(-pictureDays));
    QVERIFY(rig.start());
    QVERIFY2(rig.waitFor(QStringLiteral("removed ") + witness),
             qPrintable(rig.logText())); // all removals are told at once
    QCOMPARE(!QFile::exists(rig.pictures() + QLatin1Char('/') + name), removed);
}

void TestCaptureRunner::recorderThatHangs()
{
    Rig rig;
    rig.silentFor(2); // hangs at its start and once more; the third recorder gives sound
    QVERIFY(rig.start());
    QVERIFY2(rig.waitFor(QStringLiteral("input-lost no sound from ")), qPrintable(rig.logText()));
    QVERIFY(rig.lines(QStringLiteral("input-lost "))[0].endsWith(QLatin1String("; starting the recorder again")));
    // The page's state says so while it lasts.
    QVERIFY(rig.runner->warnings().size() == 1
            && rig.runner->warnings()[0].startsWith(QLatin1String("No sound from the input since")));
    QVERIFY2(rig.waitFor(QStringLiteral("input-back sound again from ")), qPrintable(rig.logText()));
    QCOMPARE(rig.recorderStarts(), 3);
    QCOMPARE(rig.lines(QStringLiteral("input-lost ")).size(), 1); // once, however often it was started again
    QVERIFY(rig.runner->warnings().isEmpty());
}

void TestCaptureRunner::oneLockForEverySession_data()
{
    QTest::addColumn<QString>("first"); // the runtime folder of the first program's session: "a", "b", "" for none
    QTest::addColumn<QString>("second");
    QTest::addRow("a session, then sudo or cron without one") << "a"
                                                              << "";
    QTest::addRow("without one, then a session") << ""
                                                 << "a";
    QTest::addRow("two sessions with their own") << "a"
                                                 << "b";
}

void TestCaptureRunner::oneLockForEverySession()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Rig rig;
    const auto session = [&](const QString &runtime) {
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
            return;
        }
        const QString dir = rig.path(QStringLiteral("run-") + runtime);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    };
    session(first);
    QVERIFY(rig.start());
    session(second);
    const ScheduleFiles data = captureData();
    CaptureRunner again(data.schedule, rig.options(), rig.clock);
    QString error;
    QVERIFY(!again.start(&error));
    QVERIFY2(error.startsWith(QStringLiteral("the watch list %1 is captured already by ").arg(rig.ini())),
             qPrintable(error));
}

void TestCaptureRunner::routeThatIsAFifo()
{
    Rig rig;
    const QString fifo = rig.path(QStringLiteral("route.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    rig.writeList(10, 0, fifo);
    // Should anything open it and wait for a writer, this one comes after a while and lets it
    // go, so that the fault shows as a failure, not a hang.
    std::atomic<bool> done{false}, neededWriter{false};
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !done; ++i)
            QThread::msleep(100);
        if (done)
            return;
        neededWriter = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    QString error;
    const bool started = rig.start(rig.options(), &error);
    QVERIFY2(rig.waitFor(QStringLiteral("problem ")), qPrintable(rig.logText()));
    // The plan of the page (and of the next 24 hours) is made without opening it again.
    const QList<PlannedCapture> next = rig.runner->scheduler()->upcoming(24);
    done = true;
    rescue.join();
    QVERIFY2(started, qPrintable(error));
    QVERIFY(!neededWriter);
    QVERIFY2(rig.lines(QStringLiteral("problem "))[0].contains(
                 QStringLiteral("cannot read the route %1: not a regular file").arg(fifo)),
             qPrintable(rig.logText()));
    QVERIFY(!next.isEmpty()); // ALPHA's charts still come
}

void TestCaptureRunner::watchListGoneOrWrittenOver_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");
    QTest::addRow("deleted") << "delete"
                             << "problem the watch list %1 is gone: nothing is captured until it is written again";
    QTest::addRow("written over") << "garbage"
                                  << "problem %1 holds no watch list any more (written over?)";
    QTest::addRow("emptied") << "empty"
                             << "problem the watch list in %1 is empty now: nothing is captured";
}

void TestCaptureRunner::watchListGoneOrWrittenOver()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.runner->watchList().items.size() == 1);
    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(rig.ini()));
    } else if (change == QLatin1String("garbage")) {
        QFile f(rig.ini());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x7f"
                           "ELF\x02\x01\x01 not settings at all\n\x00\x01\x02",
                           32));
    } else {
        QSettings s(rig.ini(), QSettings::IniFormat);
        s.remove(QStringLiteral("WATCHLIST"));
        s.beginWriteArray(QStringLiteral("WATCHLIST"), 0);
        s.endArray();
    }
    rig.clock.advance(61 * 1000); // its next look, a minute on
    QVERIFY2(rig.waitFor(QStringLiteral("reloaded 0 watch items")), qPrintable(rig.logText()));
    QVERIFY2(rig.waitFor(problem.arg(rig.ini())), qPrintable(rig.logText()));
}

void TestCaptureRunner::upkeepOffTheSoundThread()
{
    Rig rig;
    // What the upkeep's thread touches is its own to hold: the test may end (a check failing
    // under load) while the job still waits. It is released before the runner goes.
    struct Shared {
        std::promise<void> release;
        std::shared_future<void> released{release.get_future().share()};
        std::atomic<QThread *> ranOn{nullptr};
    };
    const auto shared = std::make_shared<Shared>();
    struct Release {
        std::shared_ptr<Shared> s;
        ~Release() { s->release.set_value(); }
    } releaseOnReturn{shared};
    CaptureRunnerOptions o = rig.options();
    o.upkeepJob = [shared](const UpkeepRequest &) {
        shared->ranOn = QThread::currentThread();
        shared->released.wait_for(std::chrono::seconds(10)); // a folder of thousands of pictures
        return QList<PictureRemoval>{};
    };
    QString error;
    QVERIFY2(rig.start(o, &error), qPrintable(error));
    QVERIFY(QTest::qWaitFor([&] { return shared->ranOn.load() != nullptr; }, 30000));
    // Meanwhile the sound comes in and the runner goes on.
    QVERIFY(shared->ranOn.load() != QThread::currentThread());
}

int main(int argc, char **argv)
{
    fixture::enterPrivateMounts(); // while the process has one thread
    QCoreApplication app(argc, argv);
    TestCaptureRunner test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCaptureRunner.moc"
