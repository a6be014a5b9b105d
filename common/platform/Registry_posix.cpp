// The file-backed registry: one INI file per root, read and written through QSettings. Key paths
// keep their backslashes in the API and become QSettings groups here.
#include "Registry.h"

#include "KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <memory>

#include <sys/stat.h>

namespace orvane {

namespace {

QString rootFile(RegRoot root)
{
    const char *name = root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    return registryDir() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> open(RegRoot root)
{
    return std::make_unique<QSettings>(rootFile(root), QSettings::IniFormat);
}

QString group(const QString &key)
{
    QString g = key;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return g;
}

RegResult read(RegRoot root, const QString &key, const QString &name, QString &out)
{
    out.clear();
    auto settings = open(root);
    settings->beginGroup(group(key));
    const QVariant value = settings->value(name);
    if (!value.isValid())
        return RegResult::NotFound;
    // A value that QSettings reads as a list or a typed variant was not written as a plain string.
    if (value.typeId() != QMetaType::QString)
        return RegResult::NotString;
    const QString text = value.toString();
    if (text.size() > MaxRegString)
        return RegResult::TooLong;
    out = text;
    return RegResult::Ok;
}

RegResult finish(QSettings &settings)
{
    settings.sync();
    return settings.status() == QSettings::NoError ? RegResult::Ok : RegResult::WriteFailed;
}

} // namespace

RegResult ReadRegString(RegRoot root, const QString &key, const QString &name, QString &out)
{
    return read(root, key, name, out);
}

RegResult ReadRegString(RegRoot root, const QString &key, const QString &name, const QString &defaultValue,
                        QString &out)
{
    const RegResult result = read(root, key, name, out);
    if (result != RegResult::Ok)
        out = defaultValue;
    return result;
}

bool RegValueReadable(RegRoot root, const QString &key, const QString &name)
{
    QString ignored;
    return read(root, key, name, ignored) == RegResult::Ok;
}

RegResult WriteRegString(RegRoot root, const QString &key, const QString &name, const QString &text)
{
    // The store may hold paths: a folder made for it is private to the user. A folder that was
    // there already (TARVIK_REGISTRY_DIR may name a shared one) keeps the mode its owner gave it.
    const QString dir = registryDir();
    if (!QFileInfo(dir).isDir()) {
        QDir().mkpath(QFileInfo(dir).path());
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
        if (!QFileInfo(dir).isDir())
            return RegResult::WriteFailed;
    }
    auto settings = open(root);
    settings->beginGroup(group(key));
    settings->setValue(name, text);
    settings->endGroup();
    return finish(*settings);
}

RegResult DeleteRegValue(RegRoot root, const QString &key, const QString &name)
{
    auto settings = open(root);
    settings->beginGroup(group(key));
    if (!settings->contains(name))
        return RegResult::NotFound;
    settings->remove(name);
    settings->endGroup();
    return finish(*settings);
}

RegResult DeleteRegKey(RegRoot root, const QString &key)
{
    if (!RegKeyExists(root, key))
        return RegResult::NotFound;
    auto settings = open(root);
    // Like the platform's own key deletion: a key with sub-keys (another product's) stays.
    settings->beginGroup(group(key));
    const bool hasSubKeys = !settings->childGroups().isEmpty();
    settings->endGroup();
    if (hasSubKeys)
        return RegResult::HasSubKeys;
    settings->remove(group(key));
    return finish(*settings);
}

bool RegKeyExists(RegRoot root, const QString &key)
{
    auto settings = open(root);
    settings->beginGroup(group(key));
    return !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
}

} // namespace orvane
