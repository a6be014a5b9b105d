#include "FaxCapture.h"

#include "AreaCorners.h"
#include "FaxDecoder.h"
#include "FaxImage.h"

#include <QDir>

namespace orvane {
namespace {

class FaxCaptureDecoder : public CaptureDecoder {
public:
    FaxCaptureDecoder(int rate, int rpm, int ioc)
    {
        FaxDecoderSettings s;
        s.sampleRate = rate;
        s.rpm = rpm;
        s.ioc = ioc;
        s.waitForStart = true;
        m_decoder = std::make_unique<FaxDecoder>(s);
        m_decoder->setEventHandler([this](const FaxEvent &e) { onEvent(e); });
    }

    void feed(const float *samples, std::size_t count) override
    {
        if (!m_done) // one picture per capture
            m_decoder->process(samples, count);
    }
    bool stopSeen() const override { return m_done; }
    int lineCount() const override { return m_picture.height; }
    CapturedPicture picture() const override
    {
        CapturedPicture p;
        p.width = m_picture.width;
        p.pixels = m_picture.pixels;
        p.offsetHz = m_offsetHz;
        p.slantPpm = m_slantPpm;
        return p;
    }

private:
    void onEvent(const FaxEvent &e)
    {
        if (m_done)
            return;
        switch (e.kind) {
        case FaxEvent::Kind::PhasingLocked:
            m_offsetHz = e.offsetHz;
            m_slantPpm = e.slantPpm;
            break;
        case FaxEvent::Kind::Line:
            if (m_picture.width == 0)
                m_picture.clear(int(e.pixels.size()));
            m_picture.appendLine(e.pixels);
            m_offsetHz = e.offsetHz != 0 ? e.offsetHz : m_offsetHz;
            break;
        case FaxEvent::Kind::PictureDone:
            m_done = m_picture.height > 0;
            break;
        default:
            break;
        }
    }

    std::unique_ptr<FaxDecoder> m_decoder;
    FaxPicture m_picture;
    double m_offsetHz = 0;
    double m_slantPpm = 0;
    bool m_done = false;
};

} // namespace

DecoderFactory faxDecoderFactory()
{
    return [](int rate, int rpm, int ioc) -> std::unique_ptr<CaptureDecoder> {
        return std::make_unique<FaxCaptureDecoder>(rate, rpm, ioc);
    };
}

QString FaxPictureSink::save(const CapturedPicture &captured, const PictureTags &tags, QString *error)
{
    FaxPicture picture;
    picture.clear(captured.width);
    picture.pixels = captured.pixels;
    picture.height = captured.lines();
    FaxPictureInfo info;
    info.startUtc = tags.startUtc;
    info.station = tags.station;
    info.contents = tags.contents;
    info.frequency = tags.frequencyHz > 0 ? QStringLiteral("%1 kHz").arg(tags.frequencyHz / 1000.0, 0, 'f', 1) : QString();
    info.rpm = tags.rpm;
    info.ioc = tags.ioc;
    info.corners = chartCornersTag(tags.corners);
    if (!info.corners.isEmpty())
        info.projection = tags.projection;
    info.offsetHz = captured.offsetHz;
    info.slantPpm = captured.slantPpm;
    info.incomplete = tags.incomplete;
    if (!QDir().mkpath(m_dir)) {
        *error = QStringLiteral("cannot make the folder %1").arg(m_dir);
        return QString();
    }
    const QString path = uniqueFaxPicturePath(m_dir, info);
    if (!writeFaxPicture(path, faxPictureImage(picture), info, error))
        return QString();
    return path;
}

} // namespace orvane
