#include "SoundInputs.h"

#include "PictureFolder.h"
#include "Profile.h"
#include "ViewState.h"

#include <QMediaDevices>

#include <cmath>

namespace orvane {
namespace {

const char *const kSection = "RECEIVE";

QByteArray fixKey(const QByteArray &inputId)
{
    // Device ids hold characters the settings file would change: keep them as hex.
    return "fix_" + inputId.toHex();
}

} // namespace

QList<QAudioDevice> soundInputs()
{
    return QMediaDevices::audioInputs();
}

QByteArray chosenSoundInputId()
{
    return profileString(kSection, "input", QString()).toUtf8();
}

QAudioDevice chosenSoundInput()
{
    const QByteArray id = chosenSoundInputId();
    if (!id.isEmpty())
        for (const QAudioDevice &device : soundInputs())
            if (device.id() == id)
                return device;
    return QMediaDevices::defaultAudioInput();
}

QString chosenSoundInputName()
{
    const QByteArray id = chosenSoundInputId();
    if (id.isEmpty())
        return QMediaDevices::defaultAudioInput().description();
    for (const QAudioDevice &device : soundInputs())
        if (device.id() == id)
            return device.description();
    const QString kept = profileString(kSection, "input_name", QString());
    return kept.isEmpty() ? QString::fromUtf8(id) : kept;
}

void chooseSoundInput(const QByteArray &id, const QString &name)
{
    writeProfileString(kSection, "input", QString::fromUtf8(id));
    writeProfileString(kSection, "input_name", name);
}

bool isSdrInput(const QByteArray &id)
{
    return id.startsWith("sdr:");
}

QString sdrInputArgs(const QByteArray &id)
{
    return isSdrInput(id) ? QString::fromUtf8(id.mid(4)) : QString();
}

QByteArray sdrInputId(const QString &args)
{
    return "sdr:" + args.trimmed().toUtf8();
}

double keptClockFix(const QByteArray &inputId)
{
    bool ok = false;
    const double ppm = profileString(kSection, fixKey(inputId).constData(), QString()).toDouble(&ok);
    return ok && std::fabs(ppm) <= kMaxClockFixPpm ? ppm : 0; // else a damaged value
}

void keepClockFix(const QByteArray &inputId, double ppm)
{
    writeProfileString(kSection, fixKey(inputId).constData(), QString::number(ppm, 'f', 1));
}

QString pictureFolder()
{
    return receivedPictureFolder(g_settingsPath);
}

void setPictureFolder(const QString &folder)
{
    setReceivedPictureFolder(g_settingsPath, folder);
}

} // namespace orvane
