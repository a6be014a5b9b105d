// Test doubles and a scratch home for the installer and uninstaller tests: a log, message boxes
// and a progress report that record what they get, and a temporary HOME with its own XDG
// folders and registry store, so no test ever touches the real ones.
#pragma once

#include "LogSink.h"
#include "MessageBoxes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace fixture {

struct LogLine {
    QString text;
    bool error;
    bool operator==(const LogLine &o) const { return text == o.text && error == o.error; }
};

class RecordingLog : public orvane::LogSink {
public:
    QList<LogLine> lines;

    QString all() const
    {
        QString t;
        for (const LogLine &l : lines)
            t += l.text;
        return t;
    }
    QStringList errors() const
    {
        QStringList e;
        for (const LogLine &l : lines)
            if (l.error)
                e << l.text;
        return e;
    }

protected:
    void insertLine(const QString &line, bool error) override { lines.append({line, error}); }
};

class RecordingBoxes : public orvane::MessageBoxes {
public:
    QStringList texts;
    QList<Icon> icons;
    void Show(const QString &text, Icon icon) override
    {
        texts << text;
        icons << icon;
    }
};

// A private HOME with XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and TARVIK_REGISTRY_DIR
// below it, set for the life of the object and put back afterwards.
class ScratchHome {
public:
    ScratchHome()
    {
        const QString root = m_dir.path();
        set("HOME", root + QStringLiteral("/home"));
        set("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
        set("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
        set("XDG_RUNTIME_DIR", root + QStringLiteral("/run"));
        set("TARVIK_REGISTRY_DIR", root + QStringLiteral("/registry"));
        set("XDG_DESKTOP_DIR", QString()); // only user-dirs.dirs may name it
        for (const char *d : {"/home/.config", "/home/.local/share", "/home/Desktop", "/run"})
            QDir().mkpath(root + QLatin1String(d));
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ScratchHome()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString applications() const { return dataHome() + QStringLiteral("/applications"); }
    QString desktop() const { return home() + QStringLiteral("/Desktop"); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/run"); }
    QString registry() const { return m_dir.path() + QStringLiteral("/registry"); }

private:
    void set(const char *name, const QString &value)
    {
        m_saved.append({QByteArray(name), qgetenv(name)});
        if (!qEnvironmentVariableIsSet(name))
            m_saved.last().second = QByteArray(); // null: unset again afterwards
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs desktop-file-validate on one file; gives its output, empty when the entry is clean.
inline QString validateDesktopEntry(const QString &path, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {path});
    const bool ran = p.waitForFinished(30000);
    *ok = ran && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// Reads a string value back as a desktop-entry reader does.
inline QString unescapeDesktopString(const QString &v)
{
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == QLatin1Char('s')   ? QChar(' ')
                   : n == QLatin1Char('n') ? QChar('\n')
                   : n == QLatin1Char('t') ? QChar('\t')
                   : n == QLatin1Char('r') ? QChar('\r')
                                           : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// The one quoted argument of an Exec value, as a launcher takes it apart.
inline QString desktopExecProgram(const QString &value)
{
    const QString v = unescapeDesktopString(value);
    if (!v.startsWith(QLatin1Char('"')) || !v.endsWith(QLatin1Char('"')))
        return QStringLiteral("<not quoted>");
    QString out;
    for (int i = 1; i < v.size() - 1; ++i) {
        if (v[i] == QLatin1Char('\\'))
            ++i;
        else if (v[i] == QLatin1Char('"'))
            return QStringLiteral("<bare quote>");
        else if (v[i] == QLatin1Char('%') && v[i + 1] == QLatin1Char('%'))
            ++i;
        out += v[i];
    }
    return out;
}

// The keys of a desktop entry file, values as written.
inline QMap<QString, QString> desktopEntryKeys(const QString &path)
{
    QMap<QString, QString> keys;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

} // namespace fixture
