// Fuzz target: the host's extension list "EXTENS.lst" rewritten by the installer and by the
// uninstaller. The input is the list's bytes. After the installer's rewrite the viewer's line
// stands first and nowhere else, and every other line follows with its text and order kept;
// a second run changes nothing; the uninstaller's rewrite leaves exactly the other lines.
#include "FuzzCheck.h"
#include "HostList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace orvane;
using fuzz::check;

namespace {

// The list as the installer's text-mode reading sees it: lines ending with LF, where CR LF
// counts as LF; a last line may have no line end. Written back, each line end is CR LF.
// Returns the other programs' lines in disk form.
QByteArray otherLines(const QByteArray &list)
{
    QByteArray kept;
    qsizetype pos = 0;
    while (pos < list.size()) {
        const qsizetype lf = list.indexOf('\n', pos);
        QByteArray text = list.mid(pos, lf < 0 ? -1 : lf - pos);
        pos = lf < 0 ? list.size() : lf + 1;
        if (lf >= 0 && text.endsWith('\r'))
            text.chop(1);
        if (text.startsWith("Orvane.exe"))
            continue;
        kept += text;
        if (lf >= 0)
            kept += "\r\n";
    }
    return kept;
}

const QString &installFolder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        check(dir.isValid());
        return dir.path();
    }();
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString folder = installFolder();
    const QString list = QDir(folder).filePath(QStringLiteral("EXTENS.lst"));
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(list);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(input) == input.size());
    }
    const QByteArray others = otherLines(input);
    const QByteArray viewerLine = QByteArray(HostViewerLine) + "\r\n";

    RegisterWithHost(folder);
    const QByteArray registered = readAll(list);
    check(registered == viewerLine + others);
    // Nothing else left behind in the folder: the working file is gone.
    check(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 1);

    RegisterWithHost(folder);
    check(readAll(list) == registered);

    UnregisterFromHost(folder);
    check(readAll(list) == others);
    return 0;
}
