#include "FormLayout.h"

namespace orvane {

FormLayoutResult layoutScheduleForm(const FormLayoutInput &in)
{
    FormLayoutResult out;
    const int w = in.width;
    out.header = QRect(0, 0, w, in.headerHeight);

    int frqHeight = in.frqRows * in.frqRowHeight + kListFrameAndHeader;
    if (in.frqHasHorizontalScroll)
        frqHeight += kHorizontalScrollAllowance;
    out.frqList = QRect(0, in.headerHeight, w, frqHeight);

    const int entryHeight = in.entryRows * in.entryRowHeight + kListFrameAndHeader;
    out.entryList = QRect(0, out.frqList.y() + frqHeight, w, entryHeight);

    int notesHeight = 0;
    if (in.hasNotes) {
        notesHeight = 56 + 14 * (in.notesLineFeeds + 1);
        out.notes = QRect(0, out.entryList.y() + entryHeight, w, notesHeight);
    } else {
        out.notes = QRect(-10, -10, 1, 1);
    }

    const qint64 total = qint64(in.headerHeight) + frqHeight + entryHeight + notesHeight;
    // Always a vertical scroll range, even when the content is shorter than the form.
    const int height = total < in.height ? in.height + 2 : int(qMin<qint64>(total, 16777215));
    out.scrollSize = QSize(w - 16, height);
    return out;
}

} // namespace orvane
