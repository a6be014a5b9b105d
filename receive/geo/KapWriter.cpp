/*
 * Builds a complete KAP file in memory from a grey picture and its Mercator placement, then hands
 * it to the file writer in one piece. The placement is turned into reference points and border
 * corners first, so a position that can't be computed ends the work before any output exists. Text
 * header, coded rows and offset table are then appended to one byte array in that order. The order
 * matters: each row's offset is simply the array's length when the row begins, so the header must
 * be final before the first row. Palette lines and row coding share the same grey steps and must
 * change together.
 */
#include "KapWriter.h"

#include "OutputFile.h"

#include <QDate>

#include <cmath>
#include <cstdio>
#include <vector>

namespace orvane::geo {
namespace {

// Four bits hold the indices 0..15, which leaves three bits of the first byte for the count. An
// index of 16 would spill into bit 7, the continuation flag.
constexpr int kDepth = 4;         // bits of palette index in a run's first byte
constexpr int kDotsPerInch = 200; // the raster's nominal resolution (DU)
constexpr int kRefGrid = 5;       // reference points per side

// A number in 7-bit groups, the most significant first, bit 7 set on every byte but the last.
void appendGroups(QByteArray &out, unsigned value)
{
    // Five groups of seven bits cover a 32-bit value. They are collected lowest first and written
    // backwards: 300 becomes 0x82 0x2c.
    unsigned char bytes[5];
    int n = 0;
    do {
        bytes[n++] = value & 0x7f;
        value >>= 7;
    } while (value);
    while (n-- > 0)
        out.append(char(bytes[n] | (n > 0 ? 0x80 : 0)));
}

// One run: the first byte holds the palette index above the count's top bits, the count
// (pixels less one) going on in 7-bit bytes while bit 7 says more follow.
void appendRun(QByteArray &out, int index, unsigned count)
{
    constexpr int lowBits = 7 - kDepth;
    unsigned rest = count;
    int extra = 0;
    // Counts the 7-bit bytes needed for what doesn't fit in the first byte's three bits. A run of
    // 1728 pixels at index 15 has count 1727, needs two more bytes and comes out as f8 8d 3f.
    for (unsigned v = rest >> lowBits; v; v >>= 7)
        ++extra;
    const unsigned top = rest >> (7 * extra);
    out.append(char((extra ? 0x80 : 0) | (index << lowBits) | (top & ((1u << lowBits) - 1))));
    for (int k = extra - 1; k >= 0; --k)
        out.append(char(((rest >> (7 * k)) & 0x7f) | (k > 0 ? 0x80 : 0)));
}

void appendBigEndian(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

int paletteIndex(std::uint8_t grey)
{
    // Rounds to the nearest of the 15 levels and skips index 0: grey 0 gives 1, 128 gives 8, 255
    // gives 15.
    return 1 + (grey * (KapGreyLevels - 1) + 127) / 255;
}

// Header values carry commas and slashes as separators: none inside a name.
QString headerText(QString text)
{
    // A line break would start a new header line. simplified() then closes up the gaps, so "A/B,
    // C" becomes "A B C".
    text.replace(QLatin1Char(','), QLatin1Char(' '))
        .replace(QLatin1Char('/'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

QString degrees(double v)
{
    // Fixed notation keeps exponents out of the header; eight decimals are about a millimetre on
    // the ground.
    return QString::number(v, 'f', 8);
}

} // namespace

QByteArray kapBytes(const GreyPicture &picture, const ChartGeoref &g, const KapHeader &header, QString *error)
{
    if (!g.isValid() || g.projection() != ChartProjection::Mercator) {
        if (error)
            *error = QStringLiteral("a KAP is written from a Mercator placement");
        return {};
    }
    // The reference points are given in this picture's pixels, so the sizes must agree exactly.
    // The stride check keeps the row loop below inside each row.
    if (!picture.pixels || picture.width != g.width() || picture.height != g.height()
        || picture.stride < picture.width) {
        if (error)
            *error = QStringLiteral("the picture does not match its placement");
        return {};
    }
    const int w = picture.width, h = picture.height;

    // Ground metres per pixel at the middle of the chart, for the nominal scale.
    int scale = header.scale;
    LonLat a, b;
    if (scale <= 0 && g.toLonLat(w / 2.0, h / 2.0, &a) && g.toLonLat(w / 2.0 + 1, h / 2.0, &b)) {
        // A degree of longitude shrinks with the cosine of the latitude; 111320 is the metres in a
        // degree. At 1000 m per pixel and 200 dots per inch the scale comes to about 7874016.
        const double metres = std::hypot((b.lon - a.lon) * std::cos(a.lat * M_PI / 180), b.lat - a.lat) * 111320.0;
        scale = int(std::lround(metres / (0.0254 / kDotsPerInch)));
    }
    std::vector<QString> refs, ply;
    for (int j = 0; j < kRefGrid; ++j)
        for (int i = 0; i < kRefGrid; ++i) {
            // The grid includes both outer edges: a width of 1000 gives x = 0, 250, 500, 750 and
            // 1000.
            const int x = int(std::lround(double(w) * i / (kRefGrid - 1)));
            const int y = int(std::lround(double(h) * j / (kRefGrid - 1)));
            LonLat p;
            if (!g.toLonLat(x, y, &p)) {
                if (error)
                    *error = QStringLiteral("the placement gives no position at pixel %1, %2").arg(x).arg(y);
                return {};
            }
            refs.push_back(QStringLiteral("REF/%1,%2,%3,%4,%5")
                               .arg(refs.size() + 1)
                               .arg(x)
                               .arg(y)
                               .arg(degrees(p.lat), degrees(p.lon)));
        }
    // The border, clockwise from the top left: where the chart has pixels.
    const double border[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    for (const auto &c : border) {
        LonLat p;
        // The result needs no test: these four corners were also grid points above, where a
        // failure returns.
        g.toLonLat(c[0], c[1], &p);
        ply.push_back(QStringLiteral("PLY/%1,%2,%3").arg(ply.size() + 1).arg(degrees(p.lat), degrees(p.lon)));
    }
    // Pixel size in projected metres (at the equator, the projection's true-scale latitude).
    const double metresX = 1.0 / g.scaleX(), metresY = 1.0 / g.scaleY();
    const QString name = headerText(header.name.isEmpty() ? QStringLiteral("Received chart") : header.name);
    const QString number = headerText(header.number.isEmpty() ? QStringLiteral("1") : header.number);
    QStringList lines;
    lines << QStringLiteral("! Radiofax chart placed and written by Orvane");
    for (const QString &c : header.comments)
        lines << QStringLiteral("! ") + headerText(c);
    // An empty edition date is filled with the current local date.
    lines << QStringLiteral("VER/3.0")
          << QStringLiteral("CED/SE=1,RE=1,ED=%1")
                 .arg(header.date.isEmpty() ? QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")) : header.date)
          << QStringLiteral("BSB/NA=%1,NU=%2,RA=%3,%4,DU=%5").arg(name, number).arg(w).arg(h).arg(kDotsPerInch)
          << QStringLiteral("KNP/"
                            "SC=%1,GD=WGS84,PR=MERCATOR,PP=0.0,PI=UNKNOWN,SP=UNKNOWN,SK=0.0,TA=90.0,UN=METRES,SD="
                            "UNKNOWN,DX=%2,DY=%3")
                 .arg(scale)
                 .arg(metresX, 0, 'f', 2)
                 .arg(metresY, 0, 'f', 2)
          << QStringLiteral("OST/1");
    for (int k = 1; k <= KapGreyLevels; ++k) {
        // The inverse of paletteIndex: entry 1 is 0, entry 2 is 18, entry 8 is 127 and entry 15 is
        // 255.
        const int v = (k - 1) * 255 / (KapGreyLevels - 1);
        lines << QStringLiteral("RGB/%1,%2,%2,%2").arg(k).arg(v);
    }
    lines << QStringLiteral("DTM/0.0,0.0");
    for (const QString &r : refs)
        lines << r;
    for (const QString &p : ply)
        lines << p;

    QByteArray out = lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    // These bytes end the text and give the index depth, which must match the one appendRun packs
    // with.
    out.append(char(0x1a)).append(char(0)).append(char(kDepth));
    std::vector<quint32> rowStart(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        rowStart[std::size_t(y)] = quint32(out.size());
        appendGroups(out, unsigned(y + 1)); // rows are numbered from 1
        const std::uint8_t *row = picture.pixels + std::size_t(y) * picture.stride;
        int x = 0;
        while (x < w) {
            const int index = paletteIndex(row[x]);
            int end = x + 1;
            // Runs compare palette indices, not greys, so greys 0 to 9 join into one run. A run
            // stops at the row's end.
            while (end < w && paletteIndex(row[end]) == index)
                ++end;
            appendRun(out, index, unsigned(end - x - 1));
            x = end;
        }
        out.append(char(0));
    }
    // Taken before the offsets are appended, so the file's last four bytes point to the first
    // table entry.
    const quint32 table = quint32(out.size());
    for (quint32 start : rowStart)
        appendBigEndian(out, start);
    appendBigEndian(out, table);
    return out;
}

bool writeKap(const QString &path, const GreyPicture &picture, const ChartGeoref &mercator, const KapHeader &header,
              QString *error)
{
    const QByteArray bytes = kapBytes(picture, mercator, header, error);
    // An empty array means kapBytes refused and has set the error; nothing is written then, and an
    // existing file stays.
    return !bytes.isEmpty() && writeWholeFile(path, bytes, OutputFile::Place::Replace, error);
}

} // namespace orvane::geo
