// A folder for the targets that read their input from a file: made once per run, removed at its end.
#pragma once

#include "FuzzCheck.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

inline const QString &scratchFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        check(dir.isValid());
        return dir.path();
    }();
    return path;
}

// `bytes` written whole to `name` in the scratch folder; its path.
inline QString scratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
    return path;
}

} // namespace fuzz
