// Fixing a received chart by hand: click grid intersections on the picture, type their
// latitudes and longitudes, choose the projection; the note under the table says at once how
// the chart is placed by them. Saved into the picture's tags.
#pragma once

#include "HandFix.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace orvane {

class HandFixCanvas;

class HandFixDialog : public QDialog {
    Q_OBJECT

public:
    // False from loaded() when the picture or its tags cannot be read (the note says why).
    explicit HandFixDialog(const QString &picturePath, QWidget *parent = nullptr);
    ~HandFixDialog() override;

    bool loaded() const { return m_fix != nullptr; }
    const HandFix *fix() const { return m_fix.get(); }
    QTableWidget *table() const { return m_table; }
    QComboBox *projection() const { return m_projection; }
    QLabel *note() const { return m_note; }
    HandFixCanvas *canvas() const { return m_canvas; }

    // A click on the picture at picture pixel (x, y): a new point.
    void addPoint(double x, double y);
    // Writes the fix into the picture; false with a message box when it cannot.
    bool save();
    // Removes the fix (the picture's points) and saves.
    bool clearFix();

private:
    void fillTable();
    void showState();

    QString m_path;
    QImage m_picture;
    std::unique_ptr<HandFix> m_fix;
    HandFixCanvas *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTableWidget *m_table = nullptr;
    QComboBox *m_projection = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_save = nullptr;
    bool m_filling = false;
};

// The picture at a chosen zoom with the points marked and numbered; a click reports the picture
// pixel under it.
class HandFixCanvas : public QWidget {
    Q_OBJECT

public:
    explicit HandFixCanvas(const QImage &picture, QWidget *parent = nullptr);
    void setPoints(const std::vector<HandFix::Point> &points, int selected);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Widget position of picture pixel (x, y), and back.
    QPointF toWidget(double x, double y) const { return {x * m_zoom, y * m_zoom}; }

signals:
    void clicked(double x, double y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    std::vector<HandFix::Point> m_points;
    int m_selected = -1;
    double m_zoom = 1.0;
};

} // namespace orvane
