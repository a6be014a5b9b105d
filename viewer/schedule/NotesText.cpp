#include "NotesText.h"

namespace orvane {

QByteArray composeNotes(const QByteArray &notes)
{
    QByteArray text("\n NOTE:\n\n\t");
    if (!notes.isEmpty()) {
        text.reserve(text.size() + 2 * notes.size() + 1);
        for (char c : notes) {
            text.append(c);
            if (c == '\n')
                text.append('\t');
        }
        text.append('\n');
    }
    text.truncate(kNotesTextLimit);
    return text;
}

int countLineFeeds(const QByteArray &notes)
{
    return int(notes.count('\n'));
}

} // namespace orvane
