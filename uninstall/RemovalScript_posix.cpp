// The removal script as a POSIX shell script. Its lines end with LF alone: a carriage return
// would become part of each command's last word.
#include "RemovalScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdlib>

namespace orvane {

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString RemovalScriptText(const QString &scriptPath, qint64 waitPid, const QString &uninstaller,
                          const QString &installFolder, const QString &ownFolder)
{
    QString t = QStringLiteral("#!/bin/sh\n"
                               "# Finishes removing Orvane once its uninstaller has ended.\n");
    // "kill -0" with 0 or a negative number would name whole process groups and never end.
    if (waitPid > 1)
        t += QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done\n").arg(waitPid);
    t += QStringLiteral("rm -f -- %1\n").arg(ShellQuote(uninstaller));
    if (!installFolder.isEmpty())
        t += QStringLiteral("rmdir -- %1 2>/dev/null\n").arg(ShellQuote(installFolder));
    t += QStringLiteral("rm -f -- %1\n").arg(ShellQuote(scriptPath));
    if (!ownFolder.isEmpty())
        t += QStringLiteral("rmdir -- %1\n").arg(ShellQuote(ownFolder));
    return t;
}

QString WriteRemovalScript(const QString &folder, qint64 waitPid, const QString &uninstaller,
                           const QString &installFolder)
{
    // Without a folder given, one is made now, private to the user under a name no one can
    // guess beforehand, and the script removes it after itself: nothing stays behind.
    QString where = folder;
    QString ownFolder;
    if (where.isEmpty()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tarvik-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return QString();
        where = ownFolder = QFile::decodeName(pattern);
    }
    const auto giveUp = [&] {
        if (!ownFolder.isEmpty())
            QDir().rmdir(ownFolder);
        return QString();
    };
    // Created with O_EXCL and mode 0600 under a random name: nothing placed there beforehand
    // can be made to run in its stead.
    QTemporaryFile file(where + QStringLiteral("/TARVIK_DELETE.XXXXXX.sh"));
    file.setAutoRemove(false);
    if (!file.open())
        return giveUp();
    const QString path = file.fileName();
    const QByteArray text = RemovalScriptText(path, waitPid, uninstaller, installFolder, ownFolder).toUtf8();
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return giveUp();
    }
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({path});
    process.setWorkingDirectory(ownFolder.isEmpty() ? where : QDir::tempPath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        QFile::remove(path);
        return giveUp();
    }
    return path;
}

} // namespace orvane
