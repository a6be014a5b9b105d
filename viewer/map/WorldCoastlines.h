// The world map's shores as plain coastlines for placing received charts: the outlines of the
// land areas (layer 4) and of the large inland waters (layer 5). The map stores land as closed
// areas cut into latitude bands and closed along the date line and round the poles; those cut
// and closing edges are no shore and are left out, so every line here is coast a chart draws.
#pragma once

#include "Coastlines.h"
#include "WorldMapData.h"

namespace orvane {

geo::Coastlines worldCoastlines(const WorldMapData &data);
// From the three map resources (WORLD_HDR, WORLD_WIN, WORLD_LIN) as the program holds them.
geo::Coastlines worldCoastlines(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin);

} // namespace orvane
