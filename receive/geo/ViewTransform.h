// How the map the charts are drawn into turns longitude and latitude into pane pixels: the
// map's plain cylindrical projection as a value, so that the chart layer needs nothing of the
// map's own code. The map side fills one from its viewport for every paint.
#pragma once

namespace orvane::geo {

// Minutes of arc, longitude east positive and latitude SOUTH positive (like screen rows):
//   x = trunc((lonMinutes + offsetX) / scale) + centerX
//   y = trunc((latMinutes + offsetY) / scaleY) + centerY
struct ViewTransform {
    int width = 0; // the pane (or the image it paints), pixels
    int height = 0;
    int centerX = 0; // the pane pixel of the view's centre
    int centerY = 0;
    double scale = 1;   // minutes of longitude per pixel
    double scaleY = 1;  // minutes of latitude per pixel
    double offsetX = 0; // the centre shows longitude -offsetX
    double offsetY = 0; // and latitude -offsetY
};

} // namespace orvane::geo
