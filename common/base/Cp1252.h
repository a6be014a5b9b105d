// Windows-1252, the code page of every text in the data files and resources.
// The five bytes the code page leaves undefined map to the C1 control of the same value, as
// the platform's own conversion does, so that every byte survives a round trip.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

QString fromCp1252(const QByteArray &bytes);
QChar cp1252ToUnicode(unsigned char byte);

// Encodes `text`; characters the code page lacks become '?' and clear *ok when given.
QByteArray toCp1252(const QString &text, bool *ok = nullptr);

} // namespace orvane
