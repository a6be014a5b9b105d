// The map's plain cylindrical projection with zoom and scroll: which part of the world the
// pane shows and how minutes of arc become pixels.
//
// Longitude is east positive and latitude SOUTH positive (like screen rows), in whole minutes
// unless a name says "Units" (thousandths of a minute, the map data's unit). One pixel stands
// for scale() minutes across and for scaleY() = 0.86 x scale() minutes down.
#pragma once

#include "MapArea.h"

#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane {

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// Sides in pixels; callers order them (left <= right, top <= bottom).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What the pointer is over, in whole minutes with the signs of the read-out: longitude WEST
// positive and latitude NORTH positive.
struct ReadoutPosition {
    int lonWest = 0;
    int latNorth = 0;
};

class MapViewport {
public:
    static constexpr double Aspect = 0.86;
    static constexpr double MinScale = 0.0003;      // deepest zoom, minutes per pixel
    static constexpr double WorldMinutes = 21600.0; // 360 degrees

    // The zoom and scroll codes of ChangeView: key codes and command numbers.
    enum Code : int {
        ZoomRectangle = 0,
        KeyPlus = 43,  // main keyboard '+': zoom in x 2
        KeyMinus = 45, // main keyboard '-': zoom out x 2
        KeyLeft = 37,
        KeyUp = 38,
        KeyRight = 39,
        KeyDown = 40,
        KeypadPlus = 107,
        KeypadMinus = 109,
        ZoomIn12 = 32791,
        ZoomOut12 = 32792,
        HalfLeft = 40040,
        HalfRight = 40041,
        HalfUp = 40045,
        HalfDown = 40046,
        WholeWorld = 40049,
    };

    // First set-up for a pane of the given client size: the whole world centred on 0/0.
    // Does not clamp or publish; the first Resize does.
    void InitialUpdate(int width, int height);
    // A new client size, keeping the zoom factor relative to the whole world. Clamps and
    // returns the visible area to publish.
    MapArea Resize(int width, int height);
    // Zooms or scrolls by `code` (the Code values; `rect` only for ZoomRectangle). Returns
    // false for an unknown code, which changes nothing; true when the view was changed and
    // clamped, after which area() is the visible area to publish and the pane repaints.
    bool ChangeView(int code, const PixelRect &rect = {});
    // Zooms by `factor` (below 1 zooms in) keeping the place under pixel (x, y) where it is: the
    // wheel and the pinch. Clamps; false for a factor that is no zoom.
    bool ZoomAbout(double factor, double x, double y);
    // Moves the picture by (dx, dy) pixels, as a drag does (right and down positive). Clamps.
    bool Pan(double dx, double dy);
    // Centres the view on a place (whole minutes, south positive), keeping the zoom. Clamps.
    bool CenterOn(double lonMinutes, double latMinutes);

    // Keeps the view inside the world; returns the visible area (also kept as area()).
    MapArea ClampView();

    // Whole minutes to pixels, each coordinate clamped to -limit()..limit().
    PixelPoint Project(std::int32_t lonMinutes, std::int32_t latMinutes) const;
    // Map data units (thousandths of a minute) to pixels, clamped likewise.
    PixelPoint ProjectUnits(std::int32_t lonUnits, std::int32_t latUnits) const
    {
        return {projectUnitsX(lonUnits, 1.0 / m_scale), projectUnitsY(latUnits, 1.0 / m_scaleY)};
    }
    // The same with 1 / scale() and 1 / scaleY() computed once by the caller, for a whole
    // record's points.
    int projectUnitsX(std::int32_t lonUnits, double inverseScale) const
    {
        return clampPixel(std::trunc(inverseScale * (lonUnits * 0.001 + m_offsetX)) + m_centerX);
    }
    int projectUnitsY(std::int32_t latUnits, double inverseScaleY) const
    {
        return clampPixel(std::trunc(inverseScaleY * (latUnits * 0.001 + m_offsetY)) + m_centerY);
    }
    // `count` map data points (Units) into `out`: for every point the very pixel that
    // projectUnitsX and projectUnitsY give, in one pass without a call per point.
    void projectUnits(const std::int32_t *lon, const std::int32_t *lat, int count, QPoint *out) const;
    // The same view drawn at `ratio` device pixels per pixel: the size times the ratio
    // (rounded), the scales divided by it, the same centre of the world. Ratio 1 gives a copy.
    MapViewport deviceViewport(double ratio) const;
    // Pixel to whole minutes, west and north positive (the read-out's signs).
    ReadoutPosition Unproject(int x, int y) const;

    // Sets the zoom and scroll position as they stand, without clamping (tools and tests).
    void setView(double scale, double offsetX, double offsetY);

    double scale() const { return m_scale; }
    double scaleY() const { return m_scaleY; }
    double homeScale() const { return m_homeScale; }
    double minScale() const { return m_minScale; }
    double offsetX() const { return m_offsetX; }
    double offsetY() const { return m_offsetY; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int centerX() const { return m_centerX; }
    int centerY() const { return m_centerY; }
    int limit() const { return m_limit; }
    // The area last worked out by ClampView (all zero before).
    MapArea area() const { return m_area; }

private:
    void takeSize(int width, int height);
    int clampPixel(double v) const { return int(std::clamp(v, -double(m_limit), double(m_limit))); }

    double m_scale = 1.0;
    double m_scaleY = 1.0;
    double m_homeScale = 0.0;
    double m_minScale = 0.0;
    double m_offsetX = 0.0; // the pane's centre shows longitude -offsetX
    double m_offsetY = 0.0; // and latitude -offsetY
    int m_width = 0;
    int m_height = 0;
    double m_widthD = 0.0;
    double m_heightD = 0.0;
    int m_centerX = 0;
    int m_centerY = 0;
    int m_limit = 0;
    MapArea m_area;
};

} // namespace orvane
