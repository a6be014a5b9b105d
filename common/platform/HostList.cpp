#include "HostList.h"

#include "FileOps.h"
#include "InstallFolders.h"

#include <QFile>
#include <QFileInfo>

namespace orvane {

namespace {

QByteArray toDiskLineEnds(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

void rewrite(const QString &installFolder, bool withViewerLine)
{
    const QString listPath = LayoutPath(installFolder, QStringLiteral("EXTENS.lst"));
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return;
    // CR LF is read as one line end; a lone CR stays part of its line.
    const QByteArray text = list.readAll().replace("\r\n", "\n");
    list.close();

    const QString tmpPath = LayoutPath(installFolder, QStringLiteral("EXTENS.tmp"));
    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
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
    const bool written = tmp.write(bytes) == bytes.size() && tmp.flush();
    tmp.close();
    if (!written) {
        QFile::remove(tmpPath);
        return;
    }
    QFile::setPermissions(tmpPath, QFileInfo(listPath).permissions());
    if (!ReplaceFile(tmpPath, listPath))
        QFile::remove(tmpPath);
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
