// The sound inputs the system offers, and the one the user chose (kept in the settings).
#pragma once

#include <QAudioDevice>
#include <QList>

namespace orvane {

QList<QAudioDevice> soundInputs();
// The chosen input; the system's default when none was chosen or the chosen one is not there.
QAudioDevice chosenSoundInput();
// The id of the chosen input as stored (empty: the system's default).
QByteArray chosenSoundInputId();
// The chosen input's name, also while it is not connected (its id when no name was kept).
QString chosenSoundInputName();
void chooseSoundInput(const QByteArray &id, const QString &name = QString());

// An SDR chosen as the input: its id is "sdr:" and its SoapySDR device arguments, so that it
// is kept under the same settings key as a sound input.
bool isSdrInput(const QByteArray &id);
QString sdrInputArgs(const QByteArray &id);
QByteArray sdrInputId(const QString &args);

// The largest hand alignment taken, in ppm: more than 2 % is no sound card's clock.
inline constexpr double kMaxClockFixPpm = 20000;

// The hand alignment kept for an input, in ppm of clock error.
double keptClockFix(const QByteArray &inputId);
void keepClockFix(const QByteArray &inputId, double ppm);

// The folder received pictures are saved to and the gallery lists: the one rule of every
// program (receivedPictureFolder) on the viewer's settings file.
QString pictureFolder();
void setPictureFolder(const QString &folder);

} // namespace orvane
