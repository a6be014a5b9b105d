// The notes box: the station's notes, read-only, in the notes font and the form's colours.
#pragma once

#include <QTextEdit>

namespace orvane {

class NotesCtrl : public QTextEdit {
    Q_OBJECT

public:
    explicit NotesCtrl(QWidget *parent = nullptr);
    void Setup();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace orvane
