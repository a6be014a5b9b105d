// The orvane-fax command: decode and encode subcommands.
#pragma once

#include <QStringList>
#include <QTextStream>

#include <atomic>

class QIODevice;

namespace orvane {

// Exit status: 0 done, 1 no picture found, 2 bad arguments or sound format, 3 unreadable
// input or data, 4 an output file could not be written.
// `rawInput` stands for standard input with "-" (tests hand in a buffer). `stop`, when set
// while decoding (a stop signal), ends the input: the picture in progress is saved, marked
// incomplete ("stopped").
int runFaxTool(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *rawInput = nullptr,
               const std::atomic<bool> *stop = nullptr);

} // namespace orvane
