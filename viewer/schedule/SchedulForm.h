// The schedule form, the bottom pane: header line, frequency list, schedule entry list and
// notes, stacked at full width, each list as tall as its rows; the whole form scrolls.
#pragma once

#include "FormLayout.h"
#include "ViewState.h"

#include <QScrollArea>

class QLabel;

namespace orvane {

class EntryListCtrl;
class FrqListCtrl;
class NotesCtrl;

class SchedulForm : public QScrollArea, public ScheduleFormPane {
    Q_OBJECT

public:
    explicit SchedulForm(QWidget *parent = nullptr);
    ~SchedulForm() override;

    void OnInitialUpdate();
    void Refresh() override;
    void Layout();

    FrqListCtrl *frequencyList() const { return m_frqList; }
    EntryListCtrl *entryList() const { return m_entryList; }
    NotesCtrl *notesBox() const { return m_notes; }
    QLabel *header() const { return m_header; }
    const FormLayoutResult &lastLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWidget *m_content;
    NotesCtrl *m_notes;
    QLabel *m_header;
    EntryListCtrl *m_entryList;
    FrqListCtrl *m_frqList;
    QByteArray m_stationNotes; // the notes the layout measures
    FormLayoutResult m_layout;
};

} // namespace orvane
