// The notes box's text: a heading, then the station's notes with every line indented by a
// tab, then a final line feed; at most 4,095 characters.
#pragma once

#include <QByteArray>

namespace orvane {

inline constexpr int kNotesTextLimit = 4095;

// Composes the text from the station's notes (Windows-1252). A text that would run past the
// limit is cut at the limit.
QByteArray composeNotes(const QByteArray &notes);

// Line feeds in the station's own notes (not in the composed text).
int countLineFeeds(const QByteArray &notes);

} // namespace orvane
