#include "HostList.h"

#include "InstallFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

QByteArray toDiskLineEnds(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

void rewrite(const QString &installFolder, bool withViewerLine)
{
    // The install folder may be shared with the host and writable by others: the list is read
    // and replaced only as a plain file of the folder, never through a link standing in its place.
    const int folder =
        ::open(QFile::encodeName(installFolder.isEmpty() ? QStringLiteral(".") : installFolder).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const auto done = qScopeGuard([folder] { ::close(folder); });
    const QString listPath = LayoutPath(installFolder, QStringLiteral("EXTENS.lst"));
    const QByteArray listName = QFile::encodeName(QFileInfo(listPath).fileName());
    const int listFd = ::openat(folder, listName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (listFd < 0)
        return;
    QFile list;
    struct stat st { };
    if (::fstat(listFd, &st) != 0 || !S_ISREG(st.st_mode)
        || !list.open(listFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(listFd);
        return;
    }
    // CR LF is read as one line end; a lone CR stays part of its line.
    const QByteArray text = list.readAll().replace("\r\n", "\n");
    list.close();

    QByteArray out;
    if (withViewerLine)
        out += QByteArray(HostViewerLine) + '\n';
    // Whole lines are judged, however long: cutting a long line into pieces and judging each
    // piece on its own would drop the middle of another program's line.
    const QByteArray prefix("Orvane.exe");
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray line = text.mid(pos, end - pos);
        pos = end;
        if (!line.startsWith(prefix))
            out += line;
    }
    const QByteArray bytes = toDiskLineEnds(out);

    // The working file "EXTENS.tmp": an old one (a file or a link) goes as itself, then the new
    // one is made exclusively, so nothing planted at that name is ever written through.
    const QByteArray tmpName("EXTENS.tmp");
    ::unlinkat(folder, tmpName.constData(), 0);
    const int tmp =
        ::openat(folder, tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666);
    if (tmp < 0)
        return;
    bool written = true;
    for (qsizetype at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(tmp, bytes.constData() + at, size_t(bytes.size() - at));
        written = n > 0;
        at += n > 0 ? n : 0;
    }
    // The host's file keeps the permissions the host gave it, whatever the umask.
    written = ::fchmod(tmp, st.st_mode & 07777) == 0 && written;
    written = ::close(tmp) == 0 && written;
    if (!written || ::renameat(folder, tmpName.constData(), folder, listName.constData()) != 0)
        ::unlinkat(folder, tmpName.constData(), 0);
}

} // namespace

bool CheckHostPresent(const QString &installFolder)
{
    return QFileInfo(LayoutPath(installFolder, QStringLiteral("parnok.exe"))).isFile();
}

void RegisterWithHost(const QString &installFolder)
{
    rewrite(installFolder, true);
}

void UnregisterFromHost(const QString &installFolder)
{
    rewrite(installFolder, false);
}

} // namespace orvane
