// Reading a whole data file with a size limit, refusing anything that is not a regular file.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

struct RegularFileRead {
    QByteArray bytes;
    bool missing = false; // the file (or a folder on its path) does not exist
    QString problem;      // why an existing file was not read; empty when it was
};

// Reads the file at `path` in one go when it is a regular file of at most `maxBytes` bytes.
// The open never waits: a FIFO, device or socket is refused instead of blocking the caller.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);

} // namespace orvane
