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

} // namespace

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
        *error = QStringLiteral("cannot write %1: %2%3").arg(m_path, what.isEmpty() ? QString() : what + QStringLiteral(": "), errnoText(code));
    return false;
}

bool OutputFile::open(QString *error)
{
    cancel();
    const QFileInfo target(m_path);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = folder + "/." + name.left(100) + "." + QByteArray::number(QRandomGenerator::system()->generate(), 36) + ".part";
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

bool writeWholeFile(const QString &path, const QByteArray &bytes, OutputFile::Place place, QString *error, int *errorCode)
{
    OutputFile file(path);
    const bool ok = file.open(error) && file.write(bytes, error) && file.commit(place, error);
    if (errorCode)
        *errorCode = ok ? 0 : file.errorCode();
    return ok;
}

bool pathTaken(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace orvane
