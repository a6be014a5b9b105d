// Start-up of the viewer against three floors: the time from starting each program (offscreen)
// to its first complete paint, and its peak memory. The floors: an empty window, a window with
// one line of text, and the fair floor, a window with the viewer's kinds of widgets and its six
// fonts but none of its code, data or map. Target: at most 1.3x the fair floor's time and at
// most the empty floor's memory plus 30 MB. All four programs run interleaved, one of each per
// round, so that load on the machine hits all alike.
// Run: build/bench/bench_startup [rounds]   (default 15)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    long peakKb = 0;
    double cpuMs = 0; // user and system time of the whole run (start-up, first paint, exit)
};

// Runs `program` in `workDir` and times it until its first line of output (its first paint).
Sample runOnce(const QByteArray &program, const QByteArray &workDir, const char *argument = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        qFatal("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(workDir.constData()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ORVANE_STARTUP_PROBE", "1", 1);
        execl(program.constData(), program.constData(), argument, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') { }
    const auto painted = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s did not end cleanly", program.constData());
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; };
    return Sample{std::chrono::duration<double, std::milli>(painted - start).count(), usage.ru_maxrss,
                  ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString bin = QStringLiteral(ORVANE_BINARY_DIR);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    for (const char *name : {"schframeset.dat", "schfrqset.dat", "orvaneset.dat"})
        QFile::copy(bin + QStringLiteral("/data/") + QLatin1String(name),
                    dir.filePath(QStringLiteral("data/")) + QLatin1String(name));
    const QByteArray viewer = (bin + QStringLiteral("/viewer/shell/Orvane")).toLocal8Bit();
    const QByteArray floor = (bin + QStringLiteral("/bench/startup_floor")).toLocal8Bit();
    const QByteArray work = dir.path().toLocal8Bit();

    runOnce(floor, work); // warm the file cache and fontconfig for all
    runOnce(floor, work, "widgets");
    runOnce(viewer, work);
    std::vector<double> viewerMs, floorMs, textMs, fairMs, viewerCpu, fairCpu;
    long viewerKb = 0, floorKb = 0, textKb = 0, fairKb = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample f = runOnce(floor, work);
        const Sample t = runOnce(floor, work, "text");
        const Sample w = runOnce(floor, work, "widgets");
        const Sample v = runOnce(viewer, work);
        floorMs.push_back(f.ms);
        textMs.push_back(t.ms);
        fairMs.push_back(w.ms);
        viewerMs.push_back(v.ms);
        fairCpu.push_back(w.cpuMs);
        viewerCpu.push_back(v.cpuMs);
        floorKb = std::max(floorKb, f.peakKb);
        textKb = std::max(textKb, t.peakKb);
        fairKb = std::max(fairKb, w.peakKb);
        viewerKb = std::max(viewerKb, v.peakKb);
    }
    const double vm = median(viewerMs), fm = median(floorMs), tm = median(textMs), wm = median(fairMs);
    std::printf("runs %d (offscreen, median to first complete paint)\n", runs);
    std::printf("floor (empty main window):          %7.1f ms  peak %6.1f MB\n", fm, floorKb / 1024.0);
    std::printf("floor with one line of text:        %7.1f ms  peak %6.1f MB  (a font loaded)\n", tm, textKb / 1024.0);
    std::printf("fair floor (same widgets and fonts): %6.1f ms  peak %6.1f MB\n", wm, fairKb / 1024.0);
    std::printf("viewer (Orvane, all panes):         %7.1f ms  peak %6.1f MB\n", vm, viewerKb / 1024.0);
    std::printf("time ratio %.2f against the fair floor (target <= 1.30); %.2f against the empty window, %.2f against "
                "one line of text\n",
                vm / wm, vm / fm, vm / tm);
    std::printf("CPU time of a whole run (less hit by load on the machine): viewer %.1f ms, fair floor %.1f ms, "
                "ratio %.2f\n",
                median(viewerCpu), median(fairCpu), median(viewerCpu) / median(fairCpu));
    std::printf("memory above the empty window %.1f MB (target <= 30), above the fair floor %.1f MB\n",
                (viewerKb - floorKb) / 1024.0, (viewerKb - fairKb) / 1024.0);
    return 0;
}
