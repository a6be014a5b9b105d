#include "ReceiveLoader.h"

#include "InstallFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace orvane {
namespace {

ReceiveModuleFactory &linkedFactory()
{
    static ReceiveModuleFactory factory = nullptr;
    return factory;
}

QString &installedModuleDir()
{
    static QString dir;
    return dir;
}

} // namespace

void setLinkedReceiveModule(ReceiveModuleFactory factory)
{
    linkedFactory() = factory;
}

void setInstalledReceiveModuleDir(const QString &fromProgramDir)
{
    installedModuleDir() = fromProgramDir;
}

QString findReceiveModule(const QString &programDir, const QString &installedDir)
{
    const QString beside = QDir(programDir).filePath(QLatin1String(ReceiveModuleFileName));
    if (installedDir.isEmpty() || QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(
        QDir(programDir).filePath(installedDir + QLatin1Char('/') + QLatin1String(ReceiveModuleFileName)));
}

QString receiveModulePath()
{
    return findReceiveModule(QCoreApplication::applicationDirPath(), installedModuleDir());
}

ReceiveModule *loadReceiveModule(ReceiveHost *host, QMenu *menu, QString *error, const QString &path)
{
    ReceiveModuleFactory factory = path.isEmpty() ? linkedFactory() : nullptr;
    if (!factory) {
        const QString file = path.isEmpty() ? receiveModulePath() : path;
        if (!QFileInfo::exists(file)) {
            if (error)
                *error = QStringLiteral("%1 is missing").arg(file);
            return nullptr;
        }
        // Loaded for the rest of the run: its windows and captures live as long as the viewer.
        QLibrary library(file);
        if (!library.load()) {
            if (error)
                *error = library.errorString();
            return nullptr;
        }
        factory = reinterpret_cast<ReceiveModuleFactory>(library.resolve(ReceiveModuleEntry));
        if (!factory) {
            if (error)
                *error = QStringLiteral("%1 is not a receive module").arg(library.fileName());
            library.unload();
            return nullptr;
        }
    }
    ReceiveModule *module = factory(ReceiveModuleVersion, host, menu);
    if (!module && error)
        *error = QStringLiteral("the receive module comes from another build of the viewer");
    return module;
}

} // namespace orvane
