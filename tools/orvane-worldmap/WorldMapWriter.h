// Assembles the three world map resources layer by layer (layout in WorldMapFormat.h).
#pragma once

#include "GeoChain.h"

#include <QByteArray>

namespace orvane::mapgen {

class WorldMapWriter {
public:
    WorldMapWriter();

    // Starts layer `layer` (0..9) at the current end of the index; the base layer is open
    // from the start and must be ended before the first call.
    void beginLayer(int layer);
    // Adds a record over `points` (at most MaxRecordPoints) with bounds taken from the points.
    // Areas get the area flag and the area mark. False if the points do not fit a record.
    bool addRecord(const MapChain &points, std::uint8_t style, bool area);
    // Writes the end record of the current layer.
    void endLayer();

    QByteArray header() const;
    const QByteArray &index() const { return m_win; }
    const QByteArray &lists() const { return m_lin; }

private:
    std::int32_t m_layerOffset[worldmap::LayerSlots];
    QByteArray m_win;
    QByteArray m_lin;
};

} // namespace orvane::mapgen
