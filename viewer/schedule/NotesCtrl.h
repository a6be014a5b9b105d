// The notes box: the station's notes, read-only, in the notes font and the form's colours.
#pragma once

#include <QTextEdit>

namespace orvane {

class NotesCtrl : public QTextEdit {
    Q_OBJECT

public:
    explicit NotesCtrl(QWidget *parent = nullptr);
    void Setup();
    // Shows `text` with lines 14 pixels apart, the spacing the form's layout counts on.
    void setNotesText(const QString &text);
    static constexpr int LineHeight = 14;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace orvane
