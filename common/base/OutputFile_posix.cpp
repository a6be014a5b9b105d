#include "OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace orvane {
namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// rename() that refuses an existing target; link()+unlink() where the file system lacks it.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The folder's entry for a renamed file lives in the folder: until the folder is on the disk
// too, a power cut can undo the rename and leave neither the old file nor the new one. A file
// system that cannot sync a folder (EINVAL) keeps its entries by its own means.
void syncFolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is whole and in place by now: a folder that cannot be synced leaves it so, and
    // the disk's next write will tell of a failing device.
    while (::fsync(fd) != 0 && errno == EINTR) { }
    ::close(fd);
}

} // namespace

QString outputTemporaryTarget(const QString &fileName)
{
    // "." NAME "." base-36 digits ".part", NAME cut to the first 100 bytes of the target's.
    if (!fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(QLatin1String(".part")))
        return QString();
    const QString inner = fileName.mid(1, fileName.size() - 6);
    const qsizetype dot = inner.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || inner.size() - dot - 1 < 1 || inner.size() - dot - 1 > 7)
        return QString();
    for (const QChar c : QStringView(inner).mid(dot + 1))
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return QString();
    return inner.left(dot);
}

OutputFile::OutputFile(QString path)
    : m_path(std::move(path))
{
}

OutputFile::~OutputFile()
{
    cancel();
}

bool OutputFile::fail(int code, const QString &what, QString *error)
{
    m_errno = code;
    if (error)
        *error = QStringLiteral("cannot write %1: %2%3")
                     .arg(m_path, what.isEmpty() ? QString() : what + QStringLiteral(": "), errnoText(code));
    return false;
}

bool OutputFile::open(QString *error)
{
    cancel();
    const QFileInfo target(m_path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = folder + "/." + name.left(100) + "."
                      + QByteArray::number(QRandomGenerator::system()->generate(), 36) + ".part";
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    const int code = errno;
    m_temporary.clear();
    return fail(code, QString(), error);
}

bool OutputFile::write(const char *data, qint64 size, QString *error)
{
    if (m_fd < 0)
        return fail(EBADF, QString(), error);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, QString(), error);
        }
        data += n;
        size -= n;
    }
    return true;
}

bool OutputFile::commit(Place place, QString *error)
{
    if (m_fd < 0)
        return fail(EBADF, QString(), error);
    // A full disk may show only here, at the flush or the close.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        const int code = errno;
        cancel();
        return fail(code, QString(), error);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        const int code = errno;
        cancel();
        return fail(code, QString(), error);
    }
    const QByteArray target = QFile::encodeName(m_path);
    const int code = place == Place::New ? renameNoReplace(m_temporary, target)
                                         : (::rename(m_temporary.constData(), target.constData()) == 0 ? 0 : errno);
    if (code != 0) {
        cancel();
        return fail(code, code == EEXIST ? QStringLiteral("the name is taken") : QString(), error);
    }
    m_temporary.clear();
    syncFolderOf(target);
    return true;
}

void OutputFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, OutputFile::Place place, QString *error,
                    int *errorCode)
{
    OutputFile file(path);
    const bool ok = file.open(error) && file.write(bytes, error) && file.commit(place, error);
    if (errorCode)
        *errorCode = ok ? 0 : file.errorCode();
    return ok;
}

bool pathTaken(const QString &path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace orvane
