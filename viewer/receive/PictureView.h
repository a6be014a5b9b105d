// The picture growing line by line: scaled to the window's width, scrolled to the newest line
// while receiving, and in align mode taking two clicks on a slanted edge.
#pragma once

#include <QImage>
#include <QPointF>
#include <QScrollArea>

namespace orvane {

class PictureCanvas;

class PictureView : public QScrollArea {
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    // A new, empty picture of lines `width` pixels wide, room reserved for `expectedLines`.
    void startPicture(int width, int expectedLines);
    void appendLines(const QByteArray &pixels, int width, int count);
    void clear();
    // The lines received so far, as received (no inversion or rotation).
    QImage picture() const;
    int lines() const { return m_lines; }
    int lineWidth() const { return m_image.width(); }
    // Replaces the picture's rows (after a hand alignment), same size.
    void replaceRows(const QImage &rows);
    // Replaces `count` rows shown already from `firstLine` on (rows found later to be blank).
    void replaceLines(int firstLine, const QByteArray &pixels, int width, int count);

    // What is shown and saved: inverted and/or turned by 180 degrees.
    void setInverted(bool on);
    void setRotated(bool on);
    bool inverted() const { return m_inverted; }
    bool rotated() const { return m_rotated; }
    QImage shownPicture() const;

    // Align mode: the next two clicks on the picture are reported in picture pixels.
    void setAlignMode(bool on);
    bool alignMode() const { return m_align; }

signals:
    void alignPoints(QPointF first, QPointF second);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class PictureCanvas;
    void updateCanvasSize();
    void canvasClicked(QPointF at);

    PictureCanvas *m_canvas;
    QImage m_image; // capacity rows; m_lines of them used
    int m_lines = 0;
    int m_expected = 0; // lines the picture should reach: the rest is shown as paper to come
    bool m_inverted = false;
    bool m_rotated = false;
    bool m_align = false;
    bool m_follow = true; // keep the newest line in view
    QList<QPointF> m_clicks;
};

} // namespace orvane
