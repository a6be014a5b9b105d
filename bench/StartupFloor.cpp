// The floors of the start-up benchmark: minimal Qt programs that show a maximised main window
// and report its first paint as the viewer's start-up probe does.
//   (no argument)  an empty main window, which never loads a font;
//   text           one line of text, so that loading a font can be told apart from the rest;
//   widgets        the fair floor: the viewer's kinds of widgets (its filter box, its panel of the
//                  next broadcasts and its status bar too) and its six fonts, with none of
//                  its code, data or map: a menu bar, a tree list and two table lists with rows
//                  of text, a text box, a header label in a scroll area, and a pane that shows
//                  an image of its own size drawn with lines and two small label fonts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(int panes)
        : m_wanted((1 << panes) - 1)
    {
    }
    void watch(QWidget *pane) { m_panes.append(pane); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_painted != m_wanted) {
            for (int i = 0; i < m_panes.size(); ++i)
                if (watched == m_panes[i]
                    || (watched->isWidgetType() && m_panes[i]->isAncestorOf(static_cast<QWidget *>(watched))))
                    m_painted |= 1 << i;
            if (m_painted == m_wanted)
                QTimer::singleShot(0, qApp, [] {
                    std::printf("floor painted\n");
                    std::fflush(stdout);
                    qApp->quit();
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QWidget *> m_panes;
    int m_wanted;
    int m_painted = 0;
};

QFont makeFont(const char *family, int pixels, QFont::Weight weight, QFont::StyleHint hint, bool antialiased = true)
{
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(pixels);
    f.setWeight(weight);
    f.setStyleHint(hint);
    if (!antialiased)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QStandardItemModel *rows(QObject *parent, int count, int columns)
{
    auto *model = new QStandardItemModel(count, columns, parent);
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("Row %1 column %2").arg(r).arg(c)));
    return model;
}

// A pane that draws an image of its size on every resize and shows it, as a map pane would.
class ImagePane : public QWidget {
protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image = QImage(size(), QImage::Format_RGB32);
        m_image.fill(QColor(24, 24, 168));
        QPainter p(&m_image);
        p.setPen(QColor(240, 240, 0));
        for (int x = 0; x < width(); x += 40)
            p.drawLine(x, 0, width() - x, height());
        p.setFont(makeFont("Liberation Sans", 10, QFont::Normal, QFont::SansSerif, false));
        p.drawText(20, 20, QStringLiteral("LABEL"));
        p.setFont(makeFont("Liberation Sans", 12, QFont::Bold, QFont::SansSerif, false));
        p.drawText(20, 40, QStringLiteral("LABEL"));
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QMainWindow window;
    if (mode != "widgets") {
        QWidget *centre = mode == "text" ? new QLabel(QStringLiteral("Tarvik")) : new QWidget;
        window.setCentralWidget(centre);
        FirstPaint probe(1);
        probe.watch(centre);
        centre->installEventFilter(&probe);
        window.showMaximized();
        return app.exec();
    }

    // The viewer's three shared fonts take their smaller sizes on a screen under 1000 pixels wide.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const bool small = screen && screen->availableGeometry().width() < 1000;
    for (const char *title : {"&File", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    auto *outer = new QSplitter(Qt::Vertical);
    auto *inner = new QSplitter(Qt::Horizontal, outer);
    auto *list = new QTreeView;
    list->setModel(rows(list, 34, 6));
    list->header()->setFont(makeFont("Liberation Sans", small ? 12 : 14, QFont::Bold, QFont::SansSerif));
    auto *pane = new ImagePane;
    // The filter box over the list: a line edit, two check boxes, a spin box and a count.
    auto *listPane = new QWidget;
    auto *listLayout = new QVBoxLayout(listPane);
    auto *filter = new QGridLayout;
    filter->addWidget(new QLabel(QStringLiteral("Find")), 0, 0);
    filter->addWidget(new QLineEdit, 0, 1, 1, 3);
    filter->addWidget(new QCheckBox(QStringLiteral("On the air now")), 1, 0, 1, 2);
    filter->addWidget(new QCheckBox(QStringLiteral("Hide ceased")), 1, 2);
    filter->addWidget(new QSpinBox, 1, 3);
    filter->addWidget(new QLabel(QStringLiteral("34 stations")), 2, 0, 1, 4);
    listLayout->addLayout(filter);
    listLayout->addWidget(list, 1);
    inner->addWidget(listPane);
    inner->addWidget(pane);
    inner->setSizes({483, 543});
    auto *form = new QScrollArea;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *header = new QLabel(QStringLiteral("HEADER LINE"));
    header->setFont(makeFont("Liberation Sans", small ? 28 : 38, QFont::Black, QFont::SansSerif));
    auto *frequencies = new QTableView;
    frequencies->setModel(rows(frequencies, 6, 5));
    auto *entries = new QTableView;
    entries->setModel(rows(entries, 40, 8));
    auto *notes = new QTextEdit;
    notes->setFont(makeFont("Liberation Mono", small ? 10 : 12, QFont::Normal, QFont::TypeWriter));
    notes->setPlainText(QStringLiteral("Notes line one\nNotes line two\nNotes line three"));
    for (QWidget *w : {static_cast<QWidget *>(header), static_cast<QWidget *>(frequencies),
                       static_cast<QWidget *>(entries), static_cast<QWidget *>(notes)})
        layout->addWidget(w);
    form->setWidget(page);
    form->setWidgetResizable(true);
    outer->addWidget(inner);
    outer->addWidget(form);
    outer->setSizes({276, 440});
    window.setCentralWidget(outer);
    // The panel beside the panes (a dock: a large clock, a choice, a list of the next broadcasts)
    // and the status bar with the clock and the position.
    auto *dock = new QDockWidget(QStringLiteral("Now and next"), &window);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    auto *clock = new QLabel(QStringLiteral("03:31:07 UTC"));
    QFont big = clock->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    clock->setFont(big);
    panelLayout->addWidget(clock);
    panelLayout->addWidget(new QCheckBox(QStringLiteral("Local time too")));
    auto *scope = new QComboBox;
    scope->addItems({QStringLiteral("The chosen station"), QStringLiteral("All stations")});
    panelLayout->addWidget(scope);
    auto *next = new QTreeWidget;
    next->setHeaderLabels(
        {QStringLiteral("UTC"), QStringLiteral("Starts"), QStringLiteral("Chart"), QStringLiteral("Station")});
    for (int r = 0; r < 40; ++r) {
        auto *item =
            new QTreeWidgetItem(next, {QStringLiteral("0233"), QStringLiteral("in 33m00s"),
                                       QStringLiteral("SURFACE ANALYSIS"), QStringLiteral("BOSTON, MASSACHUSETTS")});
        item->setCheckState(0, Qt::Unchecked);
    }
    panelLayout->addWidget(next, 1);
    panelLayout->addWidget(new QSpinBox);
    dock->setWidget(panel);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("03:31:07 UTC")));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Position: none")), 1);
    FirstPaint probe(3);
    for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(pane), static_cast<QWidget *>(form)})
        probe.watch(w);
    app.installEventFilter(&probe);
    window.showMaximized();
    return app.exec();
}
