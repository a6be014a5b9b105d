// The map's viewport handed to the received-chart layer as the plain view transform that layer
// owns (receive/geo/ViewTransform.h), so that the layer depends on nothing of the map.
#pragma once

#include "MapViewport.h"
#include "ViewTransform.h"

namespace orvane {

inline geo::ViewTransform viewTransformOf(const MapViewport &viewport)
{
    geo::ViewTransform v;
    v.width = viewport.width();
    v.height = viewport.height();
    v.centerX = viewport.centerX();
    v.centerY = viewport.centerY();
    v.scale = viewport.scale();
    v.scaleY = viewport.scaleY();
    v.offsetX = viewport.offsetX();
    v.offsetY = viewport.offsetY();
    return v;
}

} // namespace orvane
