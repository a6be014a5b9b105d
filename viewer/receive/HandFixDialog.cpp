#include "HandFixDialog.h"

#include "PlacementMemory.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane {

using namespace geo;

namespace {

enum Column {
    ColumnX,
    ColumnY,
    ColumnLatitude,
    ColumnLongitude,
    ColumnCount
};

const char *const kLetters = "MPL";

} // namespace

HandFixCanvas::HandFixCanvas(const QImage &picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setZoom(1.0);
    setCursor(Qt::CrossCursor);
}

void HandFixCanvas::setPoints(const std::vector<HandFix::Point> &points, int selected)
{
    m_points = points;
    m_selected = selected;
    update();
}

void HandFixCanvas::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 4.0);
    setFixedSize(QSize(int(std::ceil(m_picture.width() * m_zoom)), int(std::ceil(m_picture.height() * m_zoom))));
    update();
}

void HandFixCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
    painter.drawImage(QRectF(0, 0, m_picture.width() * m_zoom, m_picture.height() * m_zoom), m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const QPointF c = toWidget(m_points[i].x, m_points[i].y);
        painter.setPen(QPen(int(i) == m_selected ? Qt::red : QColor(0, 90, 220), 2));
        painter.drawLine(c - QPointF(8, 0), c + QPointF(8, 0));
        painter.drawLine(c - QPointF(0, 8), c + QPointF(0, 8));
        painter.drawText(c + QPointF(6, -6), QString::number(i + 1));
    }
}

void HandFixCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position() / m_zoom;
    if (p.x() >= 0 && p.y() >= 0 && p.x() < m_picture.width() && p.y() < m_picture.height())
        emit clicked(p.x(), p.y());
}

HandFixDialog::HandFixDialog(const QString &picturePath, QWidget *parent)
    : QDialog(parent)
    , m_path(picturePath)
{
    setWindowTitle(QStringLiteral("Fix by hand: %1").arg(QFileInfo(picturePath).fileName()));
    QImageReader reader(picturePath);
    m_picture = reader.read().convertToFormat(QImage::Format_Grayscale8);
    TagMap tags;
    QString error;
    m_note = new QLabel;
    m_note->setWordWrap(true);
    if (m_picture.isNull() || !readPngText(picturePath, &tags, &error)) {
        m_note->setText(
            QStringLiteral("Cannot read the picture: %1.").arg(m_picture.isNull() ? reader.errorString() : error));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_note);
        return;
    }
    m_fix = std::make_unique<HandFix>(tags, m_picture.width(), m_picture.height());

    m_canvas = new HandFixCanvas(m_picture);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignCenter);

    auto *zoom = new QComboBox;
    for (int percent : {25, 50, 100, 200})
        zoom->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    zoom->setCurrentIndex(1);
    m_canvas->setZoom(0.5);

    m_table = new QTableWidget(0, ColumnCount);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Latitude"), QStringLiteral("Longitude")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);

    m_projection = new QComboBox;
    m_projection->addItem(QStringLiteral("Mercator"), QStringLiteral("M"));
    m_projection->addItem(QStringLiteral("Polar stereographic"), QStringLiteral("P"));
    m_projection->addItem(QStringLiteral("Lambert conformal"), QStringLiteral("L"));
    m_projection->addItem(QStringLiteral("Not given (taken as Mercator)"), QString());
    const int letterIndex = m_fix->letter() ? int(std::string(kLetters).find(m_fix->letter())) : 3;
    m_projection->setCurrentIndex(letterIndex);

    auto *help =
        new QLabel(QStringLiteral("Click a grid intersection on the picture, then type its latitude and longitude "
                                  "(50N or 50.5, 20W or -20). Three or more points spread over the chart fix it."));
    help->setWordWrap(true);
    m_remove = new QPushButton(QStringLiteral("&Remove point"));
    m_save = new QPushButton(QStringLiteral("&Save"));
    auto *clear = new QPushButton(QStringLiteral("C&lear fix"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    // No button answers Enter: it ends the typing of a position in the table, and a dialog that
    // closed on it would lose what was being typed.
    for (QPushButton *b : {m_remove, m_save, clear, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *side = new QVBoxLayout;
    side->addWidget(help);
    auto *zoomRow = new QHBoxLayout;
    auto *zoomLabel = new QLabel(QStringLiteral("&Zoom"));
    zoomLabel->setBuddy(zoom);
    zoomRow->addWidget(zoomLabel);
    zoomRow->addWidget(zoom, 1);
    side->addLayout(zoomRow);
    side->addWidget(m_table, 1);
    side->addWidget(m_remove);
    auto *projRow = new QHBoxLayout;
    auto *projLabel = new QLabel(QStringLiteral("&Projection"));
    projLabel->setBuddy(m_projection);
    projRow->addWidget(projLabel);
    projRow->addWidget(m_projection, 1);
    side->addLayout(projRow);
    side->addWidget(m_note);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    side->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_scroll, 3);
    layout->addLayout(side, 2);

    connect(m_canvas, &HandFixCanvas::clicked, this, &HandFixDialog::addPoint);
    connect(zoom, &QComboBox::currentIndexChanged, this,
            [this, zoom] { m_canvas->setZoom(zoom->currentData().toDouble()); });
    connect(m_table, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (m_filling)
            return;
        const QString text = m_table->item(row, column)->text();
        if (column == ColumnLatitude)
            m_fix->setLatitude(row, text);
        else if (column == ColumnLongitude)
            m_fix->setLongitude(row, text);
        showState();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { showState(); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_fix->removePoint(m_table->currentRow());
        fillTable();
    });
    connect(m_projection, &QComboBox::currentIndexChanged, this, [this] {
        const QString letter = m_projection->currentData().toString();
        m_fix->setLetter(letter.isEmpty() ? '\0' : letter[0].toLatin1());
        showState();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        if (clearFix())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(1100, 700);
    fillTable();
}

HandFixDialog::~HandFixDialog() = default;

void HandFixDialog::addPoint(double x, double y)
{
    const int row = m_fix->addPoint(x, y);
    fillTable();
    m_table->setCurrentCell(row, ColumnLatitude);
    m_table->editItem(m_table->item(row, ColumnLatitude));
}

void HandFixDialog::fillTable()
{
    m_filling = true;
    const std::vector<HandFix::Point> &points = m_fix->points();
    m_table->setRowCount(int(points.size()));
    for (int row = 0; row < int(points.size()); ++row) {
        const HandFix::Point &p = points[std::size_t(row)];
        const QString cells[ColumnCount] = {QString::number(p.x, 'f', 0), QString::number(p.y, 'f', 0), p.latitude,
                                            p.longitude};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == ColumnX || c == ColumnY)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, c, item);
        }
    }
    m_filling = false;
    showState();
}

void HandFixDialog::showState()
{
    const int selected = m_table->currentRow();
    m_canvas->setPoints(m_fix->points(), selected);
    m_remove->setEnabled(selected >= 0);
    // Typed positions that do not read are shown as such.
    for (int row = 0; row < m_table->rowCount(); ++row)
        for (int c : {ColumnLatitude, ColumnLongitude})
            if (QTableWidgetItem *item = m_table->item(row, c)) {
                const bool ok = item->text().isEmpty() || HandFix::parseDegrees(item->text(), c == ColumnLatitude);
                item->setForeground(ok ? palette().text() : QBrush(Qt::red));
            }
    const std::size_t complete = m_fix->gridPoints().size();
    const QString have = complete == 0   ? QStringLiteral("No point has a position yet")
                         : complete == 1 ? QStringLiteral("One point has a position")
                                         : QString();
    QString text = complete < 2 ? have + QStringLiteral(": a fix needs two or more, three or more to check them.")
                                : m_fix->placement().note;
    m_note->setText(text);
}

bool HandFixDialog::save()
{
    // Fewer than two positioned points are no fix: saving them would silently clear the picture's.
    const std::size_t complete = m_fix->gridPoints().size();
    if (!m_fix->points().empty() && complete < 2) {
        m_note->setText(
            QStringLiteral("<b>Not saved: a fix needs two points with their positions</b> (%1 of %2 have one). "
                           "Type the latitude and longitude of each point, or remove it.")
                .arg(complete)
                .arg(m_fix->points().size()));
        return false;
    }
    QString error;
    if (!geo::writeHandFix(m_path, m_fix->changes(), &error)) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot save the fix: %1").arg(error));
        return false;
    }
    return true;
}

bool HandFixDialog::clearFix()
{
    while (!m_fix->points().empty())
        m_fix->removePoint(0);
    fillTable();
    return save();
}

} // namespace orvane
