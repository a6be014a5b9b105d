/*
 * Builds the gallery window and keeps its controls, the model's rows and the selection in step. A
 * changed control runs applyFilter, which hands filter and order to the model; the model's
 * rowsLoaded and progress signals lead back to the station list, the buttons and the status text.
 * Rows move with filtering and loading, so the selection is carried across as file paths, and
 * every action starts from selectedPaths().
 */
#include "ChartGallery.h"

#include "GalleryDelegate.h"
#include "ReceivedCharts.h"
#include "SoundInputs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {
namespace {

// The date edits' lowest date stands for "no limit", shown as "any".
const QDate kAnyDate(2000, 1, 1);

// The special text shows only at the minimum date, so the start value reads "any"; applyFilter
// turns that date into an empty QDate.
QDateEdit *dateEdit()
{
    auto *edit = new QDateEdit;
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMinimumDate(kAnyDate);
    edit->setSpecialValueText(QStringLiteral("any"));
    edit->setCalendarPopup(true);
    edit->setDate(kAnyDate);
    return edit;
}

} // namespace

ChartGallery::ChartGallery(QWidget *parent, const QString &folder)
    : QDialog(parent)
    , m_model(new GalleryModel(folder.isEmpty() ? pictureFolder() : folder, this))
    , m_folder(new QLabel)
    , m_status(new QLabel)
    , m_station(new QComboBox)
    , m_from(dateEdit())
    , m_to(dateEdit())
    , m_placed(new QComboBox)
    , m_complete(new QComboBox)
    , m_sort(new QComboBox)
    , m_view(new QListView)
    , m_open(new QPushButton(QStringLiteral("&Open")))
    , m_show(new QPushButton(QStringLiteral("Show in f&older")))
    , m_delete(new QPushButton(QStringLiteral("&Delete")))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(QStringLiteral("Received charts"));
    m_folder->setText(QStringLiteral("Pictures in %1").arg(QDir::toNativeSeparators(m_model->folder())));
    m_station->addItem(QStringLiteral("All stations"));
    // applyFilter casts the index of these boxes straight to an enum value, so the items must keep
    // the order of GalleryFilter's and GallerySort's values.
    m_placed->addItems(
        {QStringLiteral("Placed or not"), QStringLiteral("Placed on the map"), QStringLiteral("Not placed")});
    m_complete->addItems({QStringLiteral("Complete or not"), QStringLiteral("Complete"), QStringLiteral("Incomplete")});
    m_sort->addItems({QStringLiteral("Newest first"), QStringLiteral("Oldest first"), QStringLiteral("By station")});

    m_view->setModel(m_model);
    m_view->setItemDelegate(new GalleryDelegate(m_view));
    m_view->setViewMode(QListView::IconMode);
    m_view->setGridSize(GalleryDelegate::cellSize());
    m_view->setUniformItemSizes(true); // thousands of rows laid out without asking each
    m_view->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag thumbnails out of their places.
    m_view->setMovement(QListView::Static);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionRectVisible(true);

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_station, 2);
    filters->addWidget(new QLabel(QStringLiteral("from")));
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("to")));
    filters->addWidget(m_to);
    filters->addWidget(m_placed, 1);
    filters->addWidget(m_complete, 1);
    filters->addWidget(m_sort, 1);

    auto *refreshButton = new QPushButton(QStringLiteral("R&efresh"));
    auto *closeButton = new QPushButton(QStringLiteral("&Close"));
    // addChartButton counts on these first three standing at 0 to 2; a change here needs its index
    // 3 changed too.
    for (QPushButton *b : {m_open, m_show, m_delete, refreshButton})
        m_buttons->addWidget(b);
    m_buttons->addStretch();
    m_buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(m_folder, 1);
    top->addWidget(m_status);
    layout->addLayout(top);
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);
    layout->addLayout(m_buttons);

    connect(m_open, &QPushButton::clicked, this, &ChartGallery::openSelected);
    connect(m_show, &QPushButton::clicked, this, &ChartGallery::showSelectedInFolder);
    // Goes through a lambda because clicked carries a bool, normally false, which would land in
    // `ask` and skip the question.
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(true); });
    // The Delete key does what the button does, with the same question first.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { deleteSelected(true); });
    connect(refreshButton, &QPushButton::clicked, this, &ChartGallery::refresh);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_view, &QListView::activated, this, &ChartGallery::openSelected);
    // The selection model comes with setModel, so this connection has to follow it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ChartGallery::updateButtons);
    connect(m_model, &GalleryModel::rowsLoaded, this, &ChartGallery::rowsLoaded);
    connect(m_model, &GalleryModel::progress, this, [this](int done, int total) {
        // 40 of 120 gives a text, 120 of 120 clears it, and updateStatus then leaves that part
        // out.
        m_progress =
            done < total ? QStringLiteral("reading the folder: %1 of %2 pictures").arg(done).arg(total) : QString();
        updateStatus();
    });
    // Connected only after the boxes are filled, so that filling them does not run applyFilter.
    for (QComboBox *box : {m_station, m_placed, m_complete, m_sort})
        connect(box, &QComboBox::currentIndexChanged, this, &ChartGallery::applyFilter);
    for (QDateEdit *edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &ChartGallery::applyFilter);
    resize(980, 640);
    updateButtons();
    updateStatus();
}

ChartGallery::~ChartGallery() = default;

void ChartGallery::refresh()
{
    m_model->reload();
}

void ChartGallery::rowsLoaded(bool)
{
    // The station list follows the rows; the choice stays while its station is there.
    const QString chosen = m_station->currentIndex() > 0 ? m_station->currentText() : QString();
    // Clearing and refilling would change the current index and run applyFilter on a half-filled
    // list.
    const QSignalBlocker quiet(m_station);
    m_station->clear();
    m_station->addItem(QStringLiteral("All stations"));
    m_station->addItems(m_model->stations());
    const int at = chosen.isEmpty() ? 0 : m_station->findText(chosen, Qt::MatchFixedString);
    m_station->setCurrentIndex(std::max(0, at));
    // The chosen station is gone and the box fell back to "All stations" with its signals blocked,
    // so the model still filters by the old name until applyFilter is called here.
    if (at < 0)
        applyFilter();
    // Gives the keyboard a place to start, but only when nothing is selected, so loading more rows
    // does not disturb the user's choice.
    if (!m_view->selectionModel()->hasSelection() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0));
    updateButtons();
    updateStatus();
}

void ChartGallery::applyFilter()
{
    // Taken before the filter changes the rows, then selected again below. Charts the new filter
    // hides drop out of the selection.
    const QStringList selected = selectedPaths();
    GalleryFilter f;
    f.station = m_station->currentIndex() > 0 ? m_station->currentText() : QString();
    f.from = m_from->date() == kAnyDate ? QDate() : m_from->date();
    f.to = m_to->date() == kAnyDate ? QDate() : m_to->date();
    f.placed = GalleryFilter::Placed(m_placed->currentIndex());
    f.completeness = GalleryFilter::Completeness(m_complete->currentIndex());
    m_model->setFilter(f);
    // Set only when it differs, which spares a new sort each time just a filter changes.
    if (m_model->sort() != GallerySort(m_sort->currentIndex()))
        m_model->setSort(GallerySort(m_sort->currentIndex()));
    selectPaths(selected);
    updateButtons();
    updateStatus();
}

void ChartGallery::updateStatus()
{
    // An empty folder shows "0 of 0 charts" once loaded; before that the same zero total means the
    // catalogue is still being read. With progress it becomes, for example, "12 of 340 charts,
    // reading the folder: 40 of 120 pictures".
    QString text = m_model->loaded() || m_model->total() > 0
                       ? QStringLiteral("%1 of %2 charts").arg(m_model->rowCount()).arg(m_model->total())
                       : QStringLiteral("reading the catalogue");
    if (!m_progress.isEmpty())
        text += QStringLiteral(", ") + m_progress;
    m_status->setText(text);
}

QStringList ChartGallery::selectedPaths() const
{
    QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    // The selection model gives its indexes in no fixed order; sorting by row makes the list
    // follow the view and makes first() the topmost chart.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex &i : rows)
        paths << i.data(GalleryModel::PathRole).toString();
    return paths;
}

bool ChartGallery::selectPaths(const QStringList &paths)
{
    QItemSelection selection;
    QModelIndex first;
    for (const QString &path : paths) {
        // Looked up by file name alone, the folder part of the path playing no role. A negative
        // row means the chart is not shown, and it is skipped.
        const int row = m_model->rowOf(QFileInfo(path).fileName());
        if (row < 0)
            continue;
        const QModelIndex i = m_model->index(row);
        selection.select(i, i);
        if (!first.isValid() || row < first.row())
            first = i;
    }
    // One call for the whole selection replaces the old one, even with nothing when no path was
    // found.
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (first.isValid()) {
        // NoUpdate moves only the current item; the view's own setCurrentIndex would cut the
        // selection down to that row.
        m_view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(first);
    }
    updateButtons();
    return first.isValid();
}

void ChartGallery::updateButtons()
{
    const int selected = int(m_view->selectionModel()->selectedIndexes().size());
    m_open->setEnabled(selected == 1);
    m_show->setEnabled(selected == 1);
    m_delete->setEnabled(selected >= 1);
    for (const auto &b : m_chartButtons)
        b.first->setEnabled(b.second == Acts::OnOne ? selected == 1 : selected >= 1);
}

QPushButton *ChartGallery::addChartButton(const QString &text, Acts acts,
                                          std::function<void(const QStringList &paths)> act)
{
    auto *button = new QPushButton(text);
    // After Delete, before Refresh.
    m_buttons->insertWidget(3 + int(m_chartButtons.size()), button);
    // Appended after the insertion, because the size is the offset: the first added button goes to
    // index 3, the second to 4. updateButtons later reads `acts` from this list.
    m_chartButtons.append({button, acts});
    // The paths are read at the click and their number is checked again, so act never gets an
    // empty list, nor more than one path with OnOne.
    connect(button, &QPushButton::clicked, this, [this, acts, act = std::move(act)] {
        const QStringList paths = selectedPaths();
        if (!paths.isEmpty() && (acts == Acts::OnSeveral || paths.size() == 1))
            act(paths);
    });
    updateButtons();
    return button;
}

void ChartGallery::openSelected()
{
    // Double-click and Enter come here too, whatever the buttons' state, so the number is checked
    // again; with several selected nothing happens.
    const QStringList paths = selectedPaths();
    if (paths.size() == 1)
        QDesktopServices::openUrl(QUrl::fromLocalFile(paths.first()));
}

void ChartGallery::showSelectedInFolder()
{
    const QStringList paths = selectedPaths();
    if (paths.size() == 1)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

bool ChartGallery::deleteSelected(bool ask)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return false;
    const QString what =
        paths.size() == 1 ? QFileInfo(paths.first()).fileName() : QStringLiteral("%1 charts").arg(paths.size());
    if (ask
        && QMessageBox::question(this, windowTitle(), QStringLiteral("Move %1 to the trash?").arg(what))
               != QMessageBox::Yes)
        return false;
    // Noted while the row still exists, to put the selection near the same place afterwards. With
    // rows 8 and 9 of ten deleted, 8 is clamped to 7, the last of the eight left.
    const int firstRow = m_model->rowOf(QFileInfo(paths.first()).fileName());
    QStringList gone, goneNames, errors;
    // One failure does not stop the others; successes and errors are gathered apart.
    for (const QString &path : paths) {
        QString error;
        if (moveChartToTrash(path, &error)) {
            gone << path;
            goneNames << QFileInfo(path).fileName();
        } else {
            errors << error;
        }
    }
    // Done before chartsDeleted, so a slot that looks at the model no longer finds these charts.
    m_model->forget(goneNames);
    if (!gone.isEmpty())
        emit chartsDeleted(gone);
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::clamp(firstRow, 0, m_model->rowCount() - 1)));
    updateButtons();
    updateStatus();
    // Without `ask` no message box appears, but the folder is still read again. The result is
    // false even when only one of several charts failed.
    if (!errors.isEmpty()) {
        if (ask)
            QMessageBox::warning(this, windowTitle(), errors.join(QLatin1Char('\n')));
        refresh(); // what is really there
    }
    return errors.isEmpty();
}

} // namespace orvane
