// The programs' pictures, drawn here rather than shipped as files: the installer's banner
// (472 x 144), the uninstaller's banner (413 x 46) and the program icon.
#pragma once

#include <QIcon>
#include <QImage>

namespace orvane {

QImage InstallBanner();
QImage UninstallBanner();
QIcon ProgramIcon();

} // namespace orvane
