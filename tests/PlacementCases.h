// The charts of the placement benchmark: where they lie, how they are drawn and damaged, and
// the station each comes from. Styles and damage vary with the seed, so no two look alike.
#pragma once

#include "PlacementCharts.h"

#include <random>
#include <vector>

namespace placementtest {

// The member order matters: placementCases() fills this struct by position.
struct Case {
    ChartDrawing drawing;
    LonLat station;
    bool overTheAir = false;
};

// Sets only what identifies a chart and leaves the rest at the defaults of ChartDrawing. For
// Mercator lon0 has no effect, as drawnPlacement() uses the longitude of the centre instead, which
// is why those rows pass 0. The name is kept as a pointer, so it must outlive the drawing; the
// table passes literals.
inline ChartDrawing chartDrawing(const char *name, ChartProjection p, LonLat centre, double lon0, double km,
                                 unsigned seed)
{
    ChartDrawing s;
    s.name = name;
    s.projection = p;
    s.centre = centre;
    s.lon0 = lon0;
    s.kmPerPixel = km;
    s.seed = seed;
    return s;
}

// Styles and damage vary with the seed, so that no two charts look alike.
inline void vary(ChartDrawing *s)
{
    // Seeded differently from drawTestChart(), which starts from the bare seed. The order of the
    // draws below is part of each chart: adding, removing or moving one changes every value drawn
    // after it.
    std::mt19937 rng(s->seed * 7919u + 13u);
    std::uniform_real_distribution<double> u(0, 1);
    s->earth = u(rng) < 0.6 ? EarthModel::Sphere : EarthModel::Wgs84;
    s->coastPen = 1.0 + 2.0 * u(rng);
    s->simplifyPx = 0.8 + 2.5 * u(rng);
    s->displacePx = 0.5 + 1.5 * u(rng);
    // Truncation leaves 6 to 19 pressure centres, and 1 to 4 each of fronts and text boxes.
    s->isobars = int(6 + 14 * u(rng));
    s->fronts = int(1 + 4 * u(rng));
    s->textBoxes = int(1 + 4 * u(rng));
    // No graticule in 30% of charts; the rest split evenly between 10 and 5 degrees, 35% each.
    s->graticuleDegrees = u(rng) < 0.3 ? 0 : (u(rng) < 0.5 ? 10 : 5);
    s->height = int(1100 + 500 * u(rng));
    // One draw decides the cut, so a chart loses lines at the top or at the bottom but not at
    // both. Half of them lose none. The shortest possible picture is 1100 - 499 = 601 lines.
    const double cut = u(rng);
    if (cut < 0.25)
        s->lostTop = int(50 + 250 * u(rng));
    else if (cut < 0.5)
        s->lostBottom = int(100 + 400 * u(rng));
    // At the default width of 1810 pixels, a stretched picture is about 1629 to 1991 pixels wide.
    s->stretchX = u(rng) < 0.3 ? 0.9 + 0.2 * u(rng) : 1.0;
    // At most 0.005 pixels per line either way, or 8 pixels over 1600 lines.
    s->slant = u(rng) < 0.4 ? (u(rng) - 0.5) * 0.01 : 0.0;
    s->specks = 0.001 + 0.004 * u(rng);
    s->fadingStreaks = int(8 * u(rng));
}

inline std::vector<Case> placementCases()
{
    using P = ChartProjection;
    std::vector<Case> c;
    // Takes the drawing by value, so vary() changes this copy before it is stored. Since the style
    // depends on the seed alone, rows can be reordered without altering any chart, but each needs
    // a seed of its own.
    auto add = [&](ChartDrawing s, LonLat station, bool air = false) {
        vary(&s);
        c.push_back({s, station, air});
    };
    // Longitude first, with west and south negative.
    const LonLat hamburg{9.8, 53.6}, northwood{-0.4, 51.6}, tokyo{139.8, 35.7}, kodiak{-152.4, 57.8}, boston{-71, 42.3},
        reyes{-123, 38}, neworleans{-90, 30}, sydney{151.2, -33.9}, wellington{174.8, -41.3}, valparaiso{-71.6, -33},
        murmansk{33, 69}, seoul{127, 37.5}, bangkok{100.5, 13.7}, capetown{18.4, -33.9}, halifax{-63.6, 44.6};
    // Mercator
    add(chartDrawing("M North Atlantic", P::Mercator, {-35, 42}, 0, 5, 11), boston, true);
    add(chartDrawing("M Gulf of Mexico", P::Mercator, {-88, 24}, 0, 2.5, 12), neworleans);
    add(chartDrawing("M NW Pacific", P::Mercator, {150, 32}, 0, 6, 13), tokyo);
    add(chartDrawing("M Bay of Bengal", P::Mercator, {88, 15}, 0, 3, 14), bangkok);
    add(chartDrawing("M Tasman Sea", P::Mercator, {160, -38}, 0, 3.5, 15), sydney);
    // Two degrees at 45 N are about 157 km, so the 180 degree meridian runs some 26 pixels right
    // of the centre and the chart spans both signs of longitude.
    add(chartDrawing("M across 180", P::Mercator, {178, 45}, 0, 6, 16), kodiak);
    add(chartDrawing("M Western Europe", P::Mercator, {0, 48}, 0, 2.2, 17), northwood);
    add(chartDrawing("M South Atlantic", P::Mercator, {-25, -25}, 0, 7, 18), capetown);
    add(chartDrawing("M Tropical Pacific", P::Mercator, {-125, 15}, 0, 8, 19), reyes);
    add(chartDrawing("M Caribbean", P::Mercator, {-72, 18}, 0, 2.5, 20), neworleans);
    add(chartDrawing("M Japan", P::Mercator, {136, 37}, 0, 1.6, 21), tokyo);
    add(chartDrawing("M South America", P::Mercator, {-70, -35}, 0, 4, 22), valparaiso);
    // Polar stereographic, north
    add(chartDrawing("PN Europe and Atlantic", P::PolarStereographic, {-10, 55}, 10, 6, 31), hamburg, true);
    // Here lon0 differs from the longitude of the centre, so the meridian through the centre is
    // tilted, by 15 degrees in this row.
    add(chartDrawing("PN North Atlantic", P::PolarStereographic, {-25, 52}, -10, 7, 32), northwood);
    add(chartDrawing("PN Far East", P::PolarStereographic, {140, 42}, 140, 8, 33), tokyo);
    add(chartDrawing("PN Gulf of Alaska", P::PolarStereographic, {-150, 52}, -150, 5, 34), kodiak);
    add(chartDrawing("PN hemisphere", P::PolarStereographic, {-60, 65}, -80, 14, 35), boston);
    add(chartDrawing("PN Barents Sea", P::PolarStereographic, {35, 72}, 40, 2.5, 36), murmansk);
    add(chartDrawing("PN Canada east", P::PolarStereographic, {-58, 52}, -60, 3.5, 37), halifax);
    add(chartDrawing("PN North Sea", P::PolarStereographic, {5, 56}, 10, 1.5, 38), hamburg);
    add(chartDrawing("PN Pacific", P::PolarStereographic, {-160, 45}, -140, 10, 39), reyes);
    // The pole is about 1110 km from the centre, some 220 pixels at 5 km each, so it lies inside
    // the picture.
    add(chartDrawing("PN Arctic", P::PolarStereographic, {0, 80}, 0, 5, 40), murmansk);
    // Polar stereographic, south
    add(chartDrawing("PS Australia", P::PolarStereographic, {140, -45}, 150, 8, 51), sydney);
    // Nothing in the row names the hemisphere: drawnPlacement() takes the south from the negative
    // latitude of the centre. The LS rows below rely on the same rule.
    add(chartDrawing("PS Drake Passage", P::PolarStereographic, {-62, -58}, -60, 3, 52), valparaiso);
    add(chartDrawing("PS South Africa", P::PolarStereographic, {20, -42}, 20, 5, 53), capetown);
    add(chartDrawing("PS New Zealand", P::PolarStereographic, {172, -45}, 170, 3.5, 54), wellington);
    // Lambert conformal
    add(chartDrawing("L Far East", P::Lambert, {132, 36}, 140, 4, 61), tokyo, true);
    add(chartDrawing("L Korea", P::Lambert, {127, 36}, 126, 2.0, 62), seoul);
    add(chartDrawing("L United States", P::Lambert, {-96, 39}, -95, 4.5, 63), neworleans);
    add(chartDrawing("L Europe", P::Lambert, {10, 50}, 10, 3, 64), hamburg);
    add(chartDrawing("L Alaska", P::Lambert, {-150, 58}, -150, 3.5, 65), kodiak);
    add(chartDrawing("L China", P::Lambert, {112, 32}, 110, 5, 66), seoul);
    add(chartDrawing("LS Australia", P::Lambert, {135, -28}, 135, 5, 67), sydney);
    add(chartDrawing("LS South America", P::Lambert, {-62, -35}, -60, 4, 68), valparaiso);
    return c;
}

// A case of the table by its name, drawn whole as sent by the radio (`lines` of it, nothing
// lost, its own width, no slant, specks or fading), centred on (0 E, 50 N): the chart of a
// station whose signal is clean enough for its own coastlines to place it.
inline Case sentWhole(const char *name, int lines)
{
    // The table is built afresh and each case copied, so the changes below stay out of later
    // calls. Wrapping the name in QByteArray compares the text rather than the pointers.
    for (Case c : placementCases())
        if (QByteArray(c.drawing.name) == name) {
            // Replaces the height that vary() drew. With both losses at 0 the received picture has
            // exactly this many lines.
            c.drawing.height = lines;
            c.drawing.lostBottom = c.drawing.lostTop = 0;
            c.drawing.stretchX = 1;
            c.drawing.slant = 0;
            c.drawing.specks = 0;
            c.drawing.fadingStreaks = 0;
            // A Mercator chart takes its central meridian from the new centre, while polar and
            // Lambert charts keep the lon0 of their row. A southern case becomes a northern one,
            // as the latitude is now positive.
            c.drawing.centre = {0, 50};
            return c;
        }
    // An unknown name gives a default case with an empty name, not an error.
    return {};
}

} // namespace placementtest
