#include "ChartGallery.h"

#include "FaxImage.h"
#include "SoundInputs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

namespace orvane {
namespace {

constexpr int kThumb = 180;

// A thumbnail read straight at its size (the decoder skips what it need not read), on any thread.
QImage thumbnailImage(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(kThumb, kThumb, Qt::KeepAspectRatio));
    return reader.read();
}

// On the interface thread: all the same size, so the grid stays even.
QIcon thumbnailIcon(const QImage &image)
{
    QPixmap square(kThumb, kThumb);
    square.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&square);
        painter.drawImage((kThumb - image.width()) / 2, (kThumb - image.height()) / 2, image);
    }
    return QIcon(square);
}

} // namespace

ChartGallery::ChartGallery(QWidget *parent)
    : QDialog(parent)
    , m_folder(new QLabel)
    , m_list(new QListWidget)
    , m_open(new QPushButton(QStringLiteral("&Open")))
    , m_show(new QPushButton(QStringLiteral("Show in f&older")))
    , m_delete(new QPushButton(QStringLiteral("&Delete")))
    , m_buttons(new QHBoxLayout)
{
    setWindowTitle(QStringLiteral("Received charts"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(kThumb, kThumb));
    m_list->setGridSize(QSize(kThumb + 40, kThumb + 70));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *refreshButton = new QPushButton(QStringLiteral("R&efresh"));
    auto *closeButton = new QPushButton(QStringLiteral("&Close"));
    QHBoxLayout *buttons = m_buttons;
    for (QPushButton *b : {m_open, m_show, m_delete, refreshButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_folder);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_open, &QPushButton::clicked, this, &ChartGallery::openSelected);
    connect(m_show, &QPushButton::clicked, this, &ChartGallery::showSelectedInFolder);
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(true); });
    // The Delete key does what the button does, with the same question first.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { deleteSelected(true); });
    connect(refreshButton, &QPushButton::clicked, this, &ChartGallery::refresh);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_list, &QListWidget::itemActivated, this, &ChartGallery::openSelected);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ChartGallery::updateButtons);
    resize(900, 600);
    refresh();
}

bool ChartGallery::readTags(const QString &path, ReceivedChart *chart)
{
    FaxPictureInfo info;
    if (!readFaxPictureInfo(path, &info))
        return false;
    if (info.station.isEmpty() && info.contents.isEmpty() && !info.startUtc.isValid())
        return false; // a picture, but not one of ours
    chart->station = info.station;
    chart->contents = info.contents;
    chart->startUtc = info.startUtc;
    chart->frequency = info.frequency;
    chart->rpm = info.rpm;
    chart->ioc = info.ioc;
    chart->incomplete = info.incomplete;
    return true;
}

QString ChartGallery::caption(const ReceivedChart &chart)
{
    QStringList lines;
    lines << (chart.station.isEmpty() ? QStringLiteral("(no station)") : chart.station);
    if (!chart.contents.isEmpty())
        lines << chart.contents;
    if (chart.startUtc.isValid())
        lines << chart.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    if (chart.incomplete)
        lines << QStringLiteral("(incomplete)");
    return lines.join(QLatin1Char('\n'));
}

void ChartGallery::refresh()
{
    const QString folder = pictureFolder();
    m_folder->setText(QStringLiteral("Pictures in %1").arg(QDir::toNativeSeparators(folder)));
    m_charts = listReceivedCharts(folder, &ChartGallery::readTags);
    m_list->clear();
    const QIcon blank = thumbnailIcon(QImage());
    QStringList paths;
    for (const ReceivedChart &chart : m_charts) {
        auto *item = new QListWidgetItem(blank, caption(chart), m_list);
        item->setToolTip(QDir::toNativeSeparators(chart.path) + (chart.frequency.isEmpty() ? QString() : QStringLiteral("\n") + chart.frequency));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        paths << chart.path;
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    updateButtons();
    loadThumbnails(paths);
}

void ChartGallery::loadThumbnails(const QStringList &paths)
{
    // Thousands of pictures take seconds to read: read off this thread, shown as they come.
    // A refresh or the gallery's end leaves the work before it stops reading.
    if (m_thumbnails)
        m_thumbnails->cancelled = true;
    m_thumbnails = std::make_shared<ThumbnailWork>();
    m_thumbnailsPending = int(paths.size());
    if (paths.isEmpty()) {
        emit thumbnailsLoaded();
        return;
    }
    const std::shared_ptr<ThumbnailWork> work = m_thumbnails;
    QPointer<ChartGallery> self(this);
    QThreadPool::globalInstance()->start([work, paths, self] {
        for (int row = 0; row < paths.size() && !work->cancelled; ++row) {
            const QImage image = thumbnailImage(paths[row]);
            QMetaObject::invokeMethod(
                qApp,
                [work, self, row, image] {
                    if (!self || work->cancelled || work != self->m_thumbnails)
                        return;
                    if (QListWidgetItem *item = self->m_list->item(row))
                        item->setIcon(thumbnailIcon(image));
                    if (--self->m_thumbnailsPending == 0)
                        emit self->thumbnailsLoaded();
                },
                Qt::QueuedConnection);
        }
    });
}

ChartGallery::~ChartGallery()
{
    if (m_thumbnails)
        m_thumbnails->cancelled = true;
}

const ReceivedChart *ChartGallery::chartAt(int row) const
{
    return row >= 0 && row < m_charts.size() ? &m_charts[row] : nullptr;
}

void ChartGallery::updateButtons()
{
    const bool any = chartAt(m_list->currentRow()) != nullptr;
    m_open->setEnabled(any);
    m_show->setEnabled(any);
    m_delete->setEnabled(any);
    for (QPushButton *b : m_chartButtons)
        b->setEnabled(any);
}

QPushButton *ChartGallery::addChartButton(const QString &text, std::function<void(const QString &path)> act)
{
    auto *button = new QPushButton(text);
    // After Delete, before Refresh.
    m_buttons->insertWidget(3 + int(m_chartButtons.size()), button);
    m_chartButtons.append(button);
    connect(button, &QPushButton::clicked, this, [this, act = std::move(act)] {
        if (const ReceivedChart *chart = chartAt(m_list->currentRow()))
            act(chart->path);
    });
    updateButtons();
    return button;
}

void ChartGallery::openSelected()
{
    if (const ReceivedChart *chart = chartAt(m_list->currentRow()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(chart->path));
}

void ChartGallery::showSelectedInFolder()
{
    if (const ReceivedChart *chart = chartAt(m_list->currentRow()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(chart->path).absolutePath()));
}

bool ChartGallery::deleteSelected(bool ask)
{
    const ReceivedChart *chart = chartAt(m_list->currentRow());
    if (!chart)
        return false;
    if (ask
        && QMessageBox::question(this, windowTitle(),
                                 QStringLiteral("Move %1 to the trash?").arg(QFileInfo(chart->path).fileName()))
               != QMessageBox::Yes)
        return false;
    QString error;
    const int row = m_list->currentRow();
    if (!moveChartToTrash(chart->path, &error)) {
        if (ask)
            QMessageBox::warning(this, windowTitle(), error);
        refresh();
        return false;
    }
    refresh();
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    return true;
}

} // namespace orvane
