#include "FileOps.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

QString errorTextOf(int code)
{
    if (code == ELOOP) // strerror's "too many levels" would not tell the user what is wrong
        return QStringLiteral("A link stands here; it is not followed");
    return QString::fromLocal8Bit(std::strerror(code));
}

int fail(int code, QString *errorText)
{
    if (errorText)
        *errorText = errorTextOf(code);
    return code;
}

bool sameFileRuns(dev_t dev, ino_t ino)
{
    // Other users' processes cannot be looked at and do not matter here.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.at(0).isDigit())
            continue;
        struct stat exe { };
        const QByteArray link = "/proc/" + pid.toLatin1() + "/exe";
        if (::stat(link.constData(), &exe) == 0 && exe.st_dev == dev && exe.st_ino == ino)
            return true;
    }
    return false;
}

QString parentOf(const QString &path)
{
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return QStringLiteral(".");
    return cut == 0 ? QStringLiteral("/") : path.left(cut);
}

// Opens the folder that holds the last name of `path` below `root`; the name goes to *name.
int openParent(const QString &root, const QString &path, QByteArray *name)
{
    const QString below = PathBelow(root, path);
    const int cut = below.lastIndexOf(QLatin1Char('/'));
    *name = QFile::encodeName(below.mid(cut + 1));
    if (name->isEmpty()) {
        errno = EINVAL;
        return -1;
    }
    return OpenFolderNoLinks(root, cut < 0 ? QString() : below.left(cut));
}

} // namespace

QString PathBelow(const QString &root, const QString &path)
{
    if (path == root)
        return QString();
    if (root.endsWith(QLatin1Char('/')) && path.startsWith(root))
        return path.mid(root.size());
    if (path.startsWith(root + QLatin1Char('/')))
        return path.mid(root.size() + 1);
    // Not below the root: only its last name is guarded.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

int OpenFolderNoLinks(const QString &root, const QString &below, bool make, QStringList *made)
{
    int fd = ::open(QFile::encodeName(root.isEmpty() ? QStringLiteral(".") : root).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QStringList parts = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    for (const QString &part : parts) {
        if (fd < 0)
            return -1;
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const QByteArray name = QFile::encodeName(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(fd, name.constData(), 0777) == 0 && made)
                made->append(walked);
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int code = errno;
        if (next < 0 && code == ENOTDIR) {
            // O_NOFOLLOW with O_DIRECTORY gives ENOTDIR for a link as well: tell the two apart.
            struct stat st { };
            if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                code = ELOOP;
        }
        ::close(fd);
        fd = next;
        if (fd < 0)
            errno = code;
    }
    return fd;
}

int ReplaceFileAt(int folderFd, const QString &name, const std::function<bool(int fd)> &fill)
{
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + target + "." + QByteArray::number(QRandomGenerator::system()->generate(), 36) + ".new";
        fd = ::openat(folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    const bool filled = fill(fd);
    const int closed = ::close(fd);
    int code = 0;
    if (!filled)
        code = EIO;
    else if (closed != 0 || ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) != 0)
        code = errno;
    if (code != 0)
        ::unlinkat(folderFd, temporary.constData(), 0);
    return code;
}

int DeleteFileNative(const QString &root, const QString &path, QString *errorText)
{
    QByteArray name;
    const int folder = openParent(root, path, &name);
    if (folder < 0)
        return fail(errno, errorText);
    int code = 0;
    struct stat st { };
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)
        && sameFileRuns(st.st_dev, st.st_ino))
        code = ETXTBSY;
    else if (::unlinkat(folder, name.constData(), 0) != 0) // a link goes as a link
        code = errno;
    ::close(folder);
    return code == 0 ? 0 : fail(code, errorText);
}

int DeleteFileNative(const QString &path, QString *errorText)
{
    return DeleteFileNative(parentOf(path), path, errorText);
}

int RemoveFolderNative(const QString &root, const QString &path, QString *errorText)
{
    QByteArray name;
    const int folder = openParent(root, path, &name);
    if (folder < 0)
        return fail(errno, errorText);
    const int code = ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
    ::close(folder);
    return code == 0 ? 0 : fail(code, errorText);
}

int RemoveFolderNative(const QString &path, QString *errorText)
{
    return RemoveFolderNative(parentOf(path), path, errorText);
}

bool IsMissingError(int code)
{
    return code == ENOENT;
}

} // namespace orvane
