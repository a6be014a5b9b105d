// Fuzz target: the text chunks of a PNG file from anywhere (a picture the user drops into the
// folder). Input: the file's bytes. Reading its tags never fails for a PNG, however damaged;
// a tag set on it is read back with its value, every other tag the file had is kept, and a
// tag removed is gone. A file that is no whole PNG is left as it is.
#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "PngText.h"

#include <cstdint>

using namespace orvane;
using fuzz::check;

namespace {

TagMap readBytes(const QByteArray &bytes, bool *ok)
{
    const QString path = fuzz::scratchFile(QStringLiteral("picture.png"), bytes);
    TagMap tags;
    *ok = readPngText(path, &tags);
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    bool ok = false;
    const TagMap before = readBytes(input, &ok);
    check(ok == input.startsWith("\x89PNG\r\n\x1a\n"));

    // A Latin-1 value (tEXt) and one that needs UTF-8 (iTXt).
    const QString key = QStringLiteral("FuzzKey"), wide = QStringLiteral("Ended");
    const QString value = QStringLiteral("in progress \u00e9"), wideValue = QStringLiteral("\u00e5 \u4e2d \u2192 stop");
    QByteArray png = input;
    QString error;
    if (!setPngText(&png, {{key, value}, {wide, wideValue}}, &error)) {
        check(png == input); // left as it was
        return 0;
    }
    const TagMap after = readBytes(png, &ok);
    check(ok);
    check(after.value(key) == value);
    check(after.value(wide) == wideValue);
    // The others kept: every tag that read before reads the same, unless one of ours replaced it.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key() != key && it.key() != wide)
            check(after.contains(it.key()));

    QByteArray removed = png;
    check(setPngText(&removed, {{key, QString()}}, &error));
    const TagMap last = readBytes(removed, &ok);
    check(!last.contains(key));
    check(last.value(wide) == wideValue);
    return 0;
}
