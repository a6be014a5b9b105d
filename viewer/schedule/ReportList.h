// A report-style list of the schedule form: full-row single selection, grid lines, headers
// that do not sort, the form's colours, column widths kept in a settings section.
#pragma once

#include <QTableView>

namespace orvane {

struct ListColumn;

class ReportList : public QTableView {
    Q_OBJECT

public:
    explicit ReportList(QWidget *parent = nullptr);

    // Colours, header font, and the columns with the widths stored under `section`.
    void setupColumns(const char *section, const ListColumn &(*column)(int), int count);
    // Writes the current column widths under the section given to setupColumns.
    void saveColumns() const;

    // Height of a row as the list draws it.
    int rowHeightPixels() const;
    // True when the columns are wider than a list of `width` pixels can show.
    bool columnsWiderThan(int width) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const char *m_section = nullptr;
    int m_columns = 0;
};

} // namespace orvane
