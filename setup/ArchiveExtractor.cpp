#include "ArchiveExtractor.h"

#include "InstallFolders.h"
#include "MakeFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QFileDevice::Permissions permissionsOf(zip_uint32_t mode)
{
    QFileDevice::Permissions p;
    // Owner bits stand for both Qt's owner and user flags, which are one thing on this platform.
    if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040) p |= QFileDevice::ReadGroup;
    if (mode & 0020) p |= QFileDevice::WriteGroup;
    if (mode & 0010) p |= QFileDevice::ExeGroup;
    if (mode & 0004) p |= QFileDevice::ReadOther;
    if (mode & 0002) p |= QFileDevice::WriteOther;
    if (mode & 0001) p |= QFileDevice::ExeOther;
    return p;
}

// The entry's permission bits: only read, write and execute survive; an archive made elsewhere
// without Unix attributes gets the usual defaults.
zip_uint32_t entryMode(zip_t *archive, zip_uint64_t index, bool folder)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0
        && opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
        return (attributes >> 16) & 0777;
    return folder ? 0755 : 0644;
}

// Writes one file entry to `path`; returns the problem text or an empty string.
QString extractFile(zip_t *archive, zip_uint64_t index, const zip_stat_t &st, const QString &path)
{
    zip_file_t *entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        zip_error_t *error = zip_get_error(archive);
        return unzipError(zip_error_code_zip(error), QString::fromLocal8Bit(zip_error_strerror(error)));
    }
    // A new file beside the old one that takes its place at the end: a failed entry leaves the
    // old file whole, and a running program file is never written over.
    QSaveFile out(path);
    QString problem;
    if (!out.open(QIODevice::WriteOnly)) {
        problem = unzipError(ZIP_ER_OPEN, libzipText(ZIP_ER_OPEN, out.errorString()));
    } else {
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
            if (n < 0) {
                zip_error_t *error = zip_file_get_error(entry);
                problem = unzipError(zip_error_code_zip(error),
                                     QString::fromLocal8Bit(zip_error_strerror(error)));
                break;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                problem = unzipError(ZIP_ER_WRITE, libzipText(ZIP_ER_WRITE, out.errorString()));
                break;
            }
        }
        if (problem.isEmpty() && !out.flush())
            problem = unzipError(ZIP_ER_WRITE, libzipText(ZIP_ER_WRITE, out.errorString()));
        if (problem.isEmpty()) {
            // After the last write, so that the next run finds the file exactly as new as its entry.
            out.setPermissions(permissionsOf(entryMode(archive, index, false)));
            if (st.valid & ZIP_STAT_MTIME)
                out.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
            if (!out.commit())
                problem = unzipError(ZIP_ER_WRITE, libzipText(ZIP_ER_WRITE, out.errorString()));
        } else {
            out.cancelWriting();
        }
    }
    zip_fclose(entry);
    return problem;
}

} // namespace

bool WriteResourceToFile(const QByteArray &resource, const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(resource) == resource.size();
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

int ExtractArchive(const QString &archivePath, const QString &targetFolder,
                   const std::function<void(int)> &setProgress, const ProblemReport &report)
{
    setProgress(0);
    int openError = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive) {
        report(QStringLiteral("*** UNZIP INIT-ERROR: %1").arg(archivePath));
        return 1;
    }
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
                              libzipText(ZIP_ER_INVAL, QStringLiteral("entry outside the target folder refused: %1").arg(name))));
            continue;
        }
        const bool folder = name.endsWith(QLatin1Char('/'));
        // "./" names the target folder itself: it is there already, and its permissions are
        // not the archive's to change (it may be shared with the host product).
        if (folder && QDir::cleanPath(name) == QLatin1String("."))
            continue;
        const int cut = name.lastIndexOf(QLatin1Char('/'), folder ? -2 : -1);
        const QString parent = MakeFolders(targetFolder + QLatin1Char('/') + name.left(qMax(cut, 0)));
        if (folder) {
            const QString made = MakeFolders(targetFolder + QLatin1Char('/') + name);
            if (!QFileInfo(made).isDir())
                report(unzipError(ZIP_ER_OPEN, libzipText(ZIP_ER_OPEN, made)));
            else
                QFile::setPermissions(made, permissionsOf(entryMode(archive, index, true)));
            continue;
        }
        const QString path = LayoutPath(parent, name.mid(cut + 1));
        const QFileInfo onDisk(path);
        if (onDisk.isFile() && (st.valid & ZIP_STAT_MTIME)
            && onDisk.lastModified().toSecsSinceEpoch() >= qint64(st.mtime))
            continue; // as new as the entry, or newer: the update rule keeps it
        const QString problem = extractFile(archive, index, st, path);
        if (!problem.isEmpty())
            report(problem);
    }
    zip_discard(archive);
    setProgress(100);
    return 0;
}

} // namespace orvane
