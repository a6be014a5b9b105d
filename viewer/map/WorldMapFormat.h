// Byte layout of the world map resources, shared by the reader and the tools that write them.
//
// All values little-endian, signed values two's complement, no padding anywhere.
// Units: thousandths of a minute of arc (1 degree = 60,000); longitude east positive,
// latitude SOUTH positive, so latitude grows downward like screen rows. The world spans
// -10,800,000..10,800,000 in longitude and -5,400,000..5,400,000 in latitude.
//
// WORLD_HDR, 64 bytes:
//    0 int32     north, west, south, east   bounds of all data
//   16 int32[12] layerOffset                byte offset in WORLD_WIN of layer 0..11, -1 = absent;
//                                           only 0..9 are read. The base layer is not listed:
//                                           it always starts at offset 0.
//
// WORLD_WIN, packed 26-byte records grouped into layers; a layer ends at the first record
// whose pointCount is 0 (written as 26 zero bytes):
//    0 int32  north    smallest latitude of the record's points
//    4 int32  west     smallest longitude
//    8 int32  south    largest latitude
//   12 int32  east     largest longitude
//   16 uint32 lineOffset  byte offset of the point list in WORLD_LIN
//   20 uint16 lineBytes   length of the point list
//   22 uint16 pointCount  number of points, 0 = end of layer
//   24 uint8  style       bits 0-3 colour index, bits 4-5 line-style index
//   25 uint8  flags       bit 7 closed filled area (else open line), bits 2-4 hatch and
//                         outline of areas above layer 5, bit 5 set on every area
//
// WORLD_LIN, the point lists back to back. One list:
//   an absolute point: int32 latitude, int32 longitude (latitude first);
//   then count bytes k, repeatedly: k = 0 is followed by another absolute point, k = 1..255 by
//   k steps of int16 latitude and int16 longitude, each added to the previous point.
//   The list ends once pointCount points are made, possibly inside a run; no end marker.
//   Areas are not closed explicitly: the drawing joins the last point to the first.
#pragma once

#include <cstdint>

namespace orvane {

struct WorldMapHeader {
    std::int32_t north, west, south, east;
    std::int32_t layerOffset[12];
};

struct WorldMapRecord {
    std::int32_t north, west, south, east;
    std::uint32_t lineOffset;
    std::uint16_t lineBytes, pointCount;
    std::uint8_t style, flags;
};

// Thousandths of a minute, south and east positive.
struct MapPoint {
    std::int32_t lat, lon;
};

namespace worldmap {

constexpr int HeaderBytes = 64;
constexpr int RecordBytes = 26;
constexpr int LayerSlots = 12; // entries of layerOffset
constexpr int ReadLayers = 10; // entries 0..9 are used
constexpr int AbsolutePointBytes = 8;
constexpr int StepBytes = 4;
constexpr int MaxRun = 255; // steps after one count byte
// The most points we write into one record: below the reader's 1,024, so nothing is cut.
constexpr int MaxRecordPoints = 1012;

enum RecordField : int {
    NorthAt = 0,
    WestAt = 4,
    SouthAt = 8,
    EastAt = 12,
    LineOffsetAt = 16,
    LineBytesAt = 20,
    PointCountAt = 22,
    StyleAt = 24,
    FlagsAt = 25,
};

constexpr std::uint8_t FlagArea = 0x80;
constexpr std::uint8_t FlagAreaMark = 0x20; // set on every area we write; nothing reads it

constexpr std::int32_t UnitsPerMinute = 1000;
constexpr std::int32_t WorldNorth = -5400000;
constexpr std::int32_t WorldWest = -10800000;
constexpr std::int32_t WorldSouth = 5400000;
constexpr std::int32_t WorldEast = 10800000;

} // namespace worldmap
} // namespace orvane
