#include "ArchiveExtractor.h"

#include "FileOps.h"
#include "InstallFolders.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

namespace orvane {

namespace {

QString unzipError(int code, const QString &text)
{
    return QStringLiteral("UnZip error %1:\n%2").arg(code).arg(text);
}

QString libzipText(int code, const QString &detail = QString())
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

// The entry's permission bits: only read, write and execute survive; an archive made elsewhere
// without Unix attributes gets the usual defaults.
zip_uint32_t entryMode(zip_t *archive, zip_uint64_t index, bool folder)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX
        && (attributes >> 16) != 0)
        return (attributes >> 16) & 0777;
    return folder ? 0755 : 0644;
}

// Writes one file entry as `name` in the open folder `folder` (shown as `path`); returns the
// problem text or an empty string. A new file beside the old one takes its place at the end: a
// failed entry leaves the old file whole, a running program file is never written over, and a
// link at the name is replaced as itself, never written through.
QString extractFile(zip_t *archive, zip_uint64_t index, const zip_stat_t &st, int folder, const QString &name,
                    const QString &path)
{
    zip_file_t *entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        zip_error_t *error = zip_get_error(archive);
        return unzipError(zip_error_code_zip(error), QString::fromLocal8Bit(zip_error_strerror(error)));
    }
    QString problem;
    const int code = ReplaceFileAt(folder, name, [&](int fd) {
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
            if (n < 0) {
                zip_error_t *error = zip_file_get_error(entry);
                problem = unzipError(zip_error_code_zip(error), QString::fromLocal8Bit(zip_error_strerror(error)));
                return false;
            }
            if (n == 0)
                break;
            for (zip_int64_t at = 0; at < n;) {
                const ssize_t w = ::write(fd, buffer + at, size_t(n - at));
                if (w <= 0) {
                    problem = unzipError(ZIP_ER_WRITE,
                                         libzipText(ZIP_ER_WRITE, path + QStringLiteral(": ")
                                                                      + QString::fromLocal8Bit(std::strerror(errno))));
                    return false;
                }
                at += w;
            }
        }
        // After the last write, so that the next run finds the file exactly as new as its entry.
        ::fchmod(fd, entryMode(archive, index, false));
        if (st.valid & ZIP_STAT_MTIME) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
            ::futimens(fd, times);
        }
        return true;
    });
    if (code != 0 && problem.isEmpty())
        problem = unzipError(ZIP_ER_WRITE, libzipText(ZIP_ER_WRITE, path + QStringLiteral(": ")
                                                                        + QString::fromLocal8Bit(std::strerror(code))));
    zip_fclose(entry);
    return problem;
}

// The problem text for a folder or file on an entry's way that is refused: a link standing
// there is never followed, a file where a folder belongs cannot be used.
QString refusedProblem(int code, const QString &path)
{
    const QString why = code == ELOOP ? QStringLiteral("a link stands here and is not followed")
                                      : QString::fromLocal8Bit(std::strerror(code));
    return unzipError(ZIP_ER_OPEN, libzipText(ZIP_ER_OPEN, path + QStringLiteral(": ") + why));
}

QString parentOf(const QString &path)
{
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(qMax(cut, 1));
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool WriteResourceToFile(const QByteArray &resource, const QString &path)
{
    // The install folder may be writable by others: a link planted at the working file's name
    // is replaced as itself, never written through; the install folder itself must be no link.
    const QString folderPath = parentOf(path);
    const int folder = OpenFolderNoLinks(parentOf(folderPath), nameOf(folderPath));
    if (folder < 0)
        return false;
    const int code = ReplaceFileAt(folder, nameOf(path), [&](int fd) {
        for (qsizetype at = 0; at < resource.size();) {
            const ssize_t n = ::write(fd, resource.constData() + at, size_t(resource.size() - at));
            if (n <= 0)
                return false;
            at += n;
        }
        ::fchmod(fd, 0644);
        return true;
    });
    ::close(folder);
    return code == 0;
}

bool EntryNameIsSafe(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) // a drive name
        return false;
    QString parts = name;
    parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList components = parts.split(QLatin1Char('/'));
    return !components.contains(QStringLiteral(".."));
}

int ExtractArchive(const QString &archivePath, const QString &targetFolder, const std::function<void(int)> &setProgress,
                   const ProblemReport &report)
{
    setProgress(0);
    int openError = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive) {
        report(QStringLiteral("*** UNZIP INIT-ERROR: %1").arg(archivePath));
        return 1;
    }
    // The target folder without a trailing separator, and the folder it is walked from.
    QString target = targetFolder;
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        target.chop(1);
    const QString root = parentOf(target);
    QSet<QString> madeHere;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0) {
            zip_error_t *error = zip_get_error(archive);
            report(unzipError(zip_error_code_zip(error), QString::fromLocal8Bit(zip_error_strerror(error))));
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        if (!EntryNameIsSafe(name)) {
            report(unzipError(ZIP_ER_INVAL,
                              libzipText(ZIP_ER_INVAL,
                                         QStringLiteral("entry outside the target folder refused: %1").arg(name))));
            continue;
        }
        const bool folder = name.endsWith(QLatin1Char('/'));
        // "./" names the target folder itself: it is there already, and its permissions are
        // not the archive's to change (it may be shared with the host product).
        if (folder && QDir::cleanPath(name) == QLatin1String("."))
            continue;
        // Found without regard to case, then walked from the target folder's parent without
        // following any link: nothing is written through a link planted in the target folder.
        const QString onDisk = LayoutPath(target, QDir::cleanPath(name));
        QStringList parts =
            (nameOf(target) + QLatin1Char('/') + PathBelow(target, onDisk)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString fileName = folder ? QString() : parts.takeLast();
        QStringList made;
        const int fd = OpenFolderNoLinks(root, parts.join(QLatin1Char('/')), true, &made);
        madeHere += QSet<QString>(made.cbegin(), made.cend());
        if (fd < 0) {
            report(refusedProblem(errno, folder ? onDisk : parentOf(onDisk)));
            continue;
        }
        const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
        if (folder) {
            // Only a folder this run made takes the entry's permissions: one that was there
            // already keeps what its owner gave it.
            if (madeHere.contains(parts.join(QLatin1Char('/'))))
                ::fchmod(fd, entryMode(archive, index, true));
            continue;
        }
        struct stat existing { };
        const QByteArray native = QFile::encodeName(fileName);
        if (::fstatat(fd, native.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(existing.st_mode)) {
                report(refusedProblem(ELOOP, onDisk));
                continue;
            }
            if (S_ISREG(existing.st_mode) && (st.valid & ZIP_STAT_MTIME) && existing.st_mtime >= st.mtime)
                continue; // as new as the entry, or newer: the update rule keeps it
        }
        const QString problem = extractFile(archive, index, st, fd, fileName, onDisk);
        if (!problem.isEmpty())
            report(problem);
    }
    zip_discard(archive);
    setProgress(100);
    return 0;
}

} // namespace orvane
