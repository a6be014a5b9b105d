// The orvane-fax command: decode and encode subcommands.
#pragma once

#include <QStringList>
#include <QTextStream>

class QIODevice;

namespace orvane {

// Exit status: 0 done, 1 no picture found, 2 bad arguments or sound format, 3 unreadable
// input or data, 4 an output file could not be written.
// `rawInput` stands for standard input with "-" (tests hand in a buffer).
int runFaxTool(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *rawInput = nullptr);

} // namespace orvane
