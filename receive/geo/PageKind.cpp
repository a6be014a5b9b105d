#include "PageKind.h"

#include "ChartInk.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace orvane::geo {

namespace {

int findRoot(std::vector<int> &parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

QString PageKind::why() const
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral(
            "Not a map: this page is text. If it is a map after all, fix it by clicking grid points.");
    case Kind::Picture:
        return QStringLiteral(
            "Not a map: this page is a picture (a test chart or a photograph). If it is a map after all, fix it "
            "by clicking grid points.");
    case Kind::Map:
        break;
    }
    return QString();
}

PageKind pageKind(const GreyPicture &p)
{
    PageKind out;
    const int W = p.width, H = p.height;
    if (!p.pixels || W < 8 || H < 8)
        return out;
    // Dark pixels, and the share of mid-grey ones: fax charts are black on white, pictures are not.
    std::vector<std::uint8_t> dark(std::size_t(W) * H);
    std::int64_t grey = 0, darkCount = 0;
    for (int y = 0; y < H; ++y) {
        const std::uint8_t *row = p.pixels + std::size_t(y) * p.stride;
        for (int x = 0; x < W; ++x) {
            dark[std::size_t(y) * W + x] = row[x] < 128;
            darkCount += row[x] < 128;
            grey += row[x] > 70 && row[x] < 190;
        }
    }
    out.greyShare = double(grey) / (double(W) * H);
    out.darkShare = double(darkCount) / (double(W) * H);
    // Filled areas (black bands, blobs) are no marks: dark over most of an 11 x 11 square.
    const MaskCounts counts(dark, W, H);
    constexpr int R = 5;
    std::vector<std::uint8_t> mark(dark.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!dark[std::size_t(y) * W + x])
                continue;
            const int x0 = std::max(0, x - R), y0 = std::max(0, y - R), x1 = std::min(W - 1, x + R),
                      y1 = std::min(H - 1, y + R);
            mark[std::size_t(y) * W + x] = 2 * counts.count(x0, y0, x1, y1) <= (x1 - x0 + 1) * (y1 - y0 + 1);
        }
    // The marks (8-connected), by union-find over one pass.
    std::vector<int> label(dark.size(), -1), parent;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            if (!mark[i])
                continue;
            int l = -1;
            const int nb[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            for (const auto &d : nb) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= W)
                    continue;
                const int m = label[std::size_t(ny) * W + nx];
                if (m < 0)
                    continue;
                if (l < 0)
                    l = findRoot(parent, m);
                else {
                    const int a = findRoot(parent, l), b = findRoot(parent, m);
                    if (a != b) {
                        parent[std::max(a, b)] = std::min(a, b);
                        l = std::min(a, b);
                    }
                }
            }
            if (l < 0) {
                l = int(parent.size());
                parent.push_back(l);
            }
            label[i] = l;
        }
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        std::int64_t pixels = 0;
    };
    std::vector<Box> boxes(parent.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int l = label[std::size_t(y) * W + x];
            if (l < 0)
                continue;
            Box &b = boxes[findRoot(parent, l)];
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            ++b.pixels;
        }
    std::int64_t total = 0, glyph = 0, longInk = 0;
    for (const Box &b : boxes) {
        if (b.pixels == 0)
            continue;
        total += b.pixels;
        const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
        if (w <= 0.025 * W && h <= 0.04 * H)
            glyph += b.pixels;
        if (std::max(double(w) / W, double(h) / H) > 0.08)
            longInk += b.pixels;
    }
    if (total > 0) {
        out.glyphShare = double(glyph) / total;
        out.longShare = double(longInk) / total;
    }
    // Rules across the middle of the page (between 38 and 62 % of its height, dark for at least
    // 40 % of its width with gaps of at most two pixels) or down it (between 40 and 60 % of its
    // width, for 60 % of its height): the borders of maps side by side or one above the other.
    // Lines like them elsewhere inside the page are a graticule (a Mercator chart's parallels and
    // meridians, a table's rules), not borders. Measured on received pages: found on 15 of 23
    // pages of several maps and on none of one map.
    auto longestRun = [&](int start, int count, int step) {
        int best = 0, run = 0, gap = 0;
        for (int k = 0; k < count; ++k) {
            if (dark[std::size_t(start) + std::size_t(k) * step]) {
                run += gap + 1;
                gap = 0;
                best = std::max(best, run);
            } else if (run > 0 && ++gap > 2) {
                run = 0;
                gap = 0;
            }
        }
        return best;
    };
    // The middle of the one rule (with the frames of the maps either side of it: lines a hundredth
    // of the page apart are one border) found between `from` and `to` of `n` lines, when there is
    // no other such line inside the page but a second border within an eighth of it; -1 otherwise.
    auto border = [&](int n, int length, double need, int stepLine, int stepAlong, double from, double to) {
        std::vector<std::pair<int, int>> groups; // first and last line of each run of rule lines
        for (int i = int(0.15 * n); i <= int(0.85 * n); ++i) {
            if (longestRun(i * stepLine, length, stepAlong) < need * length)
                continue;
            if (!groups.empty() && i - groups.back().second <= std::max(3, n / 100))
                groups.back().second = i;
            else
                groups.push_back({i, i});
        }
        if (groups.empty() || groups.size() > 3)
            return -1;
        for (const auto &g : groups)
            if (g.first < from * n || g.second > to * n)
                return -1;
        if (groups.back().first - groups.front().second > 0.12 * n)
            return -1;
        return (groups.front().first + groups.back().second) / 2;
    };
    const int ys = border(H, W, 0.40, W, 1, 0.38, 0.62);
    const int xs = border(W, H, 0.60, 1, W, 0.40, 0.60);
    if (ys > 0 || xs > 0) {
        const std::vector<int> cutsX = xs > 0 ? std::vector<int>{0, xs, W} : std::vector<int>{0, W};
        const std::vector<int> cutsY = ys > 0 ? std::vector<int>{0, ys, H} : std::vector<int>{0, H};
        for (std::size_t j = 0; j + 1 < cutsY.size(); ++j)
            for (std::size_t i = 0; i + 1 < cutsX.size(); ++i)
                out.parts.push_back({cutsX[i], cutsY[j], cutsX[i + 1] - cutsX[i], cutsY[j + 1] - cutsY[j]});
    }
    // Measured on received pages: text 0.97 in letters and no long line; maps at most 0.84 in
    // letters with long lines of 3 % and more; a test chart 18 % grey where charts show at most 12 %.
    // (Noise is made of small marks too, but covers the page: text leaves most of it white.)
    if (out.glyphShare >= 0.92 && out.longShare <= 0.01 && out.darkShare < 0.12)
        out.kind = PageKind::Kind::Text;
    else if (out.greyShare >= 0.15)
        out.kind = PageKind::Kind::Picture;
    if (out.kind != PageKind::Kind::Map)
        out.parts.clear();
    return out;
}

} // namespace orvane::geo
