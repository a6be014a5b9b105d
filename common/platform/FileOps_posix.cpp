#include "FileOps.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

int fail(int code, QString *errorText)
{
    if (errorText)
        *errorText = QString::fromLocal8Bit(std::strerror(code));
    return code;
}

} // namespace

int DeleteFileNative(const QString &path, QString *errorText)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)
        && ProgramRunning(path))
        return fail(ETXTBSY, errorText);
    if (::unlink(native.constData()) != 0)
        return fail(errno, errorText);
    return 0;
}

int RemoveFolderNative(const QString &path, QString *errorText)
{
    if (::rmdir(QFile::encodeName(path).constData()) != 0)
        return fail(errno, errorText);
    return 0;
}

bool IsMissingError(int code)
{
    return code == ENOENT || code == ENOTDIR;
}

bool ReplaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool ProgramRunning(const QString &path)
{
    // Same file, whatever the spelling of its path: compare device and inode with each process's
    // program. Other users' processes cannot be looked at and do not matter here.
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.at(0).isDigit())
            continue;
        struct stat exe {};
        const QByteArray link = "/proc/" + pid.toLatin1() + "/exe";
        if (::stat(link.constData(), &exe) == 0 && exe.st_dev == target.st_dev
            && exe.st_ino == target.st_ino)
            return true;
    }
    return false;
}

} // namespace orvane
