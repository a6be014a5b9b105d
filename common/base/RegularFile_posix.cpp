#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    RegularFileRead result;
    // Non-blocking, so that opening a FIFO with no writer returns at once; the type is checked
    // on the open descriptor, so nothing can be swapped in between.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            result.missing = true;
        else
            result.problem = errorText(code);
        return result;
    }
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0) {
        result.problem = errorText(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.problem = QStringLiteral("not a regular file");
        return result;
    }
    if (st.st_size > maxBytes) {
        result.problem =
            QStringLiteral("%1 bytes, more than the %2 a data file may have").arg(st.st_size).arg(maxBytes);
        return result;
    }
    result.bytes.resize(qsizetype(st.st_size));
    qint64 done = 0;
    while (done < st.st_size) {
        const ssize_t n = ::read(fd.get(), result.bytes.data() + done, size_t(st.st_size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.problem = errorText(errno);
            result.bytes.clear();
            return result;
        }
        if (n == 0)
            break; // the file shrank meanwhile: keep what was there
        done += n;
    }
    result.bytes.truncate(qsizetype(done));
    return result;
}

} // namespace orvane
