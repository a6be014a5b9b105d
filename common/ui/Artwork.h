// The programs' pictures, drawn here rather than shipped as files: the installer's banner
// (472 x 144), the uninstaller's banner (413 x 46) and the program icon.
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace orvane {

// At a `ratio` above 1 a banner has that many device pixels per pixel of its size, drawn finer,
// and carries the ratio as its device pixel ratio (shown at the same size, sharp).
QImage InstallBanner(double ratio = 1.0);
QImage UninstallBanner(double ratio = 1.0);
QIcon ProgramIcon();
// The program icon's picture on a square of `size` pixels, for any paint device (the icon
// files of every size and the scalable one are drawn by it).
void drawProgramIcon(QPainter &p, qreal size);

} // namespace orvane
