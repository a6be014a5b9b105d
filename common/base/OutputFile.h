// Writing a file so that it counts only when it is whole: the bytes go to a fresh file beside
// the target (created exclusively, never through a link), every write and the flush to disk are
// checked, and only then is the file put in place in one step. Readers see the old file, or
// nothing, until the new one is complete; a full disk or a killed process leaves no half file
// under the target's name.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

class OutputFile {
public:
    enum class Place {
        Replace, // whatever is at the target (a file, a link) is replaced as itself
        New,     // the target must not exist; a link there, even a dangling one, counts as taken
    };

    explicit OutputFile(QString path);
    ~OutputFile(); // an uncommitted file is removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file beside the target (mode 0666 less the umask).
    bool open(QString *error);
    // The open descriptor, for libraries that write through one; -1 when not open.
    int handle() const { return m_fd; }
    bool write(const char *data, qint64 size, QString *error);
    bool write(const QByteArray &bytes, QString *error) { return write(bytes.constData(), bytes.size(), error); }
    // Flushes to disk, closes and puts the file in place, then syncs the folder so that the new
    // name survives a power cut. With Place::New and the name taken, fails with errorCode() ==
    // EEXIST and the new file is removed.
    bool commit(Place place, QString *error);
    // Removes the temporary file.
    void cancel();

    int errorCode() const { return m_errno; }
    const QString &path() const { return m_path; }

private:
    bool fail(int code, const QString &what, QString *error);

    QString m_path;
    QByteArray m_temporary; // encoded path of the temporary file
    int m_fd = -1;
    int m_errno = 0;
};

// The whole of `bytes` into `path` by OutputFile.
bool writeWholeFile(const QString &path, const QByteArray &bytes, OutputFile::Place place, QString *error,
                    int *errorCode = nullptr);

// The temporary files are named "." + the target's name (its first 100 bytes) + "." + a few
// base-36 digits + ".part". For such a name, the target's (cut) name; else an empty string.
// A process killed while writing leaves one behind: the folder's upkeep finds it by this.
QString outputTemporaryTarget(const QString &fileName);

// True when something, a dangling link included, is at `path` (lstat, not stat).
bool pathTaken(const QString &path);

} // namespace orvane
