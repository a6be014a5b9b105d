// The capture parts made of the fax decoder and the picture files: what the viewer and the
// service plug into the scheduler.
#pragma once

#include "CaptureParts.h"

#include <QString>

namespace orvane {

// Decoders that wait for the start tone (silence or noise give no picture) and end at the
// stop tone or when the signal is lost.
DecoderFactory faxDecoderFactory();


// Writes PNGs into a folder, named and tagged as orvane-fax does.
class FaxPictureSink : public PictureSink {
public:
    explicit FaxPictureSink(QString dir) : m_dir(std::move(dir)) {}
    QString save(const CapturedPicture &picture, const PictureTags &tags, QString *error) override;
    const QString &dir() const { return m_dir; }

private:
    QString m_dir;
};

} // namespace orvane
