// A test program of its own mounts: before anything else, main() puts the process in a user and
// mount namespace of its own (as `unshare -rm` does), where it may mount a small tmpfs, a disk
// that really fills up, and see it from the programs it starts. Where the system allows no such
// namespace, the program runs as it is and the tests that need a tmpfs say so and skip.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fixture {

inline bool &privateMountsEntered()
{
    static bool entered = false;
    return entered;
}

inline bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Call first in main(), while the process has one thread.
inline void enterPrivateMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return;
    // Ourselves as root in it, so that mounting is allowed; files keep their owners outside.
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return;
    // Nothing mounted here reaches the system's mounts.
    privateMountsEntered() = ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A tmpfs of `bytes` at `dir`; false when the namespace could not be had.
inline bool mountTmpfs(const QString &dir, qint64 bytes)
{
    if (!privateMountsEntered())
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
           == 0;
}

inline void unmount(const QString &dir)
{
    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

} // namespace fixture
