// Shortening a cell text to its column with "...". The width function is injected, so the
// rule can be tested without a font.
#pragma once

#include <QString>

#include <functional>

namespace orvane {

using TextWidth = std::function<int(const QString &)>;

// The text unchanged when it fits (width + reserve <= columnWidth) or is empty; otherwise its
// longest prefix of at least one character for which prefix + reserve + "..." fits, followed
// by "...". Cell texts are at most 259 characters.
QString fitText(const QString &text, int columnWidth, int reserve, const TextWidth &width);

} // namespace orvane
