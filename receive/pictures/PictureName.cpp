#include "PictureName.h"

#include <QRegularExpression>

namespace orvane {
namespace {

// Letters of any script, digits, '-' and single dots: '_' separates the name's parts.
QString fileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text.simplified())
        out += c.isLetterOrNumber() || c == QLatin1Char('.') ? c : QLatin1Char('-');
    static const QRegularExpression dashes(QStringLiteral("-{2,}")), dots(QStringLiteral("\\.{2,}"));
    out.replace(dashes, QStringLiteral("-"));
    out.replace(dots, QStringLiteral("."));
    while (out.startsWith(QLatin1Char('-')) || out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    out = out.left(60);
    while (out.endsWith(QLatin1Char('-')) || out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

} // namespace

QString pictureFileName(const QDateTime &startUtc, const QString &station, const QString &contents, int sequence)
{
    QString name = startUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmm'Z'"));
    const QString s = fileNamePart(station);
    const QString c = fileNamePart(contents);
    if (!s.isEmpty())
        name += QLatin1Char('_') + s;
    if (!c.isEmpty())
        name += QLatin1Char('_') + c;
    if (sequence > 1)
        name += QStringLiteral("_%1").arg(sequence);
    return name + QLatin1String(".png");
}

std::optional<PictureName> parsePictureName(const QString &fileName)
{
    // 20261215T0233Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS_2.png
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}T\\d{4})Z(?:_(.*?))?(?:_(\\d+))?\\.png$"));
    if (fileName.size() > 255 || fileName.contains(QLatin1String("..")))
        return std::nullopt;
    for (const QChar c : fileName)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return std::nullopt;
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    PictureName name;
    name.startUtc = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd'T'HHmm"));
    if (!name.startUtc.isValid())
        return std::nullopt;
    name.startUtc.setTimeSpec(Qt::UTC);
    // Station, then contents; names made by hand may hold more '_', which stay in the contents.
    const QString middle = m.captured(2);
    name.station = middle.section(QLatin1Char('_'), 0, 0);
    name.contents = middle.section(QLatin1Char('_'), 1);
    name.sequence = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return name;
}

} // namespace orvane
