#include "HostList.h"

#include "FileOps.h"
#include "InstallFolders.h"

#include <QFile>
#include <QFileInfo>

namespace orvane {

namespace {

constexpr int MaxPiece = 254; // the host reads lines into a 255-byte buffer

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
    // Lines are read in pieces of at most MaxPiece bytes, and each piece is judged on its own,
    // as the host's own tools read the list.
    const QByteArray prefix("Orvane.exe");
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1;
        end = qMin(end, pos + MaxPiece);
        const QByteArray piece = text.mid(pos, end - pos);
        pos = end;
        if (!piece.startsWith(prefix))
            out += piece;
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
