// orvane-icon OUT.png                 the icon at its largest drawn size (the installer's shortcuts)
// orvane-icon --size N OUT.png        the icon drawn at N x N pixels (the icon theme's sizes)
// orvane-icon --svg OUT.svg           the icon as a scalable picture
// Menus show a picture file, not the program it belongs to; each file is drawn afresh at its
// size rather than scaled from another, and written whole or not at all.
#include "Artwork.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cstdio>
#include <cstring>

namespace {

// The scalable picture's own size in its coordinates; the theme scales it to any size.
constexpr int kSvgSize = 256;

bool writeSvg(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(QSize(kSvgSize, kSvgSize));
        svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
        svg.setTitle(QStringLiteral("Orvane"));
        QPainter p;
        if (!p.begin(&svg))
            return false;
        p.setRenderHint(QPainter::Antialiasing);
        orvane::drawProgramIcon(p, kSvgSize);
        if (!p.end())
            return false;
    }
    // A failed buffered write shows in flush(), not always in commit().
    return file.error() == QFileDevice::NoError && file.flush() && file.commit();
}

bool writePng(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.flush() && file.commit();
}

QImage drawnAt(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    orvane::drawProgramIcon(p, size);
    return image;
}

int usage()
{
    std::fprintf(stderr, "usage: orvane-icon OUT.png | orvane-icon --size N OUT.png | orvane-icon --svg OUT.svg\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    QString out;
    if (args.size() == 1 && !args[0].startsWith(QLatin1Char('-'))) {
        out = args[0];
        const QIcon icon = orvane::ProgramIcon();
        const QSize largest = icon.availableSizes().isEmpty() ? QSize(48, 48) : icon.availableSizes().last();
        ok = writePng(out, icon.pixmap(largest).toImage());
    } else if (args.size() == 3 && args[0] == QLatin1String("--size")) {
        out = args[2];
        const int size = args[1].toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return usage();
        ok = writePng(out, drawnAt(size));
    } else if (args.size() == 2 && args[0] == QLatin1String("--svg")) {
        out = args[1];
        ok = writeSvg(out);
    } else {
        return usage();
    }
    if (!ok) {
        std::fprintf(stderr, "orvane-icon: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
