// Text form of the three data files and their consistency check.
//
// Each file becomes a TSV file: a header row of field names, then one record per line. Integers
// are decimal; the 16 frequency numbers are a comma list without trailing zeros; texts are
// Windows-1252 shown as UTF-8 with the escapes \\ \t \n \r, \0 for a zero byte and \xHH for a
// raw byte. A text's first \0 is its terminator and what follows it is the field's leftover
// bytes (up to the last non-zero one), so a dump compiles back byte for byte; a text as wide as
// its field has no terminator. Lines starting with '#' are comments, except "#tail <hex>", the
// bytes after the last whole record. Columns may come in any order; a missing column is zero.
#pragma once

#include "RecordLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orvane {

struct DataFileKind {
    const char *binaryName; // "schframeset.dat"
    const char *textName;   // "stations.tsv"
    const RecordLayout *layout;
};

// Stations, frequencies, schedule, in this order.
QList<DataFileKind> dataFileKinds();

QByteArray dumpTable(const RecordLayout &layout, const QByteArray &binary);

// Compiles TSV text into binary records; false with messages "line N: ..." on any error.
bool compileTable(const RecordLayout &layout, const QByteArray &text, QByteArray *binary, QStringList *errors);

struct Finding {
    QString file;  // binary file name
    int record;    // record number, -1 for the file as a whole
    QString field; // field name, empty for the file as a whole
    QString message;

    QString toString() const;
};

// Checks a set of the three files, given by their bytes.
QList<Finding> checkSet(const QByteArray &stations, const QByteArray &frequencies, const QByteArray &schedule);

// The command line: "dump DATADIR TEXTDIR", "compile TEXTDIR DATADIR", "check DATADIR".
// Returns the exit status: 0 done and clean, 1 findings or failure, 2 usage error.
int runDataTool(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace orvane
