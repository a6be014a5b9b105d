// Fuzz target: the installer's archive extraction over arbitrary archive bytes. The archive is
// unpacked into <box>/target; afterwards <box> holds nothing but the target folder, the target
// folder keeps its own permissions, and below it there are only plain files and folders with
// no setuid, setgid or sticky bit. Progress starts at 0 and ends at 100 whenever the archive
// could be opened.
#include "ArchiveExtractor.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <vector>

using namespace orvane;
using fuzz::check;
namespace fs = std::filesystem;

namespace {

struct Folders {
    QTemporaryDir base;
    QString archive;
    QString box;
    QString target;
};

const Folders &folders()
{
    static Folders f;
    static const bool ready = [] {
        check(f.base.isValid());
        f.archive = QDir(f.base.path()).filePath(QStringLiteral("in.zip"));
        f.box = QDir(f.base.path()).filePath(QStringLiteral("box"));
        f.target = QDir(f.box).filePath(QStringLiteral("target"));
        check(QDir().mkpath(f.box));
        // A few kilobytes of archive may inflate to far more: a file that grows past this
        // fails its write instead of filling the disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 << 20, 64 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        return true;
    }();
    (void)ready;
    return f;
}

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Everything below the target: plain files and folders only, never a special bit.
void checkTree(const fs::path &target)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(target, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        check(!ec);
        const fs::file_status st = fs::symlink_status(it->path());
        check(st.type() == fs::file_type::regular || st.type() == fs::file_type::directory);
        const fs::perms p = st.permissions();
        check((p & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit)) == fs::perms::none);
        // A folder the archive made unreadable must still be cleaned away.
        if (st.type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const Folders &f = folders();
    {
        QFile file(f.archive);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    check(QDir().mkpath(f.target));
    const fs::path target = f.target.toStdString();
    fs::permissions(target, fs::perms(0755));

    std::vector<int> progress;
    int problems = 0;
    const int result = ExtractArchive(
        f.archive, f.target, [&](int position) { progress.push_back(position); },
        [&](const QString &text) {
            check(!text.isEmpty());
            ++problems;
        });
    check(result == 0 || result == 1);
    check(!progress.empty() && progress.front() == 0);
    check(result == 1 ? progress.size() == 1 : progress.back() == 100);
    check(result == 0 || problems == 1);

    // Nothing written beside the target folder or beside the archive, the target folder itself
    // left as it was.
    check(namesIn(f.box.toStdString()) == std::vector<std::string>{"target"});
    check(namesIn(f.base.path().toStdString()).size() == 2);
    check(fs::symlink_status(target).type() == fs::file_type::directory);
    check(fs::status(target).permissions() == fs::perms(0755));
    checkTree(target);

    std::error_code ec;
    fs::remove_all(target, ec);
    check(!ec);
    return 0;
}
