// The floor of the start-up benchmark: a minimal Qt program that shows an empty main window of
// the viewer's size and reports its first paint as the viewer's start-up probe does. With the
// argument "text" the window shows one line of text, so that the cost of loading fonts, which
// the empty window never pays, can be told apart from the rest.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("floor painted\n");
                std::fflush(stdout);
                qApp->quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    QWidget *centre = argc > 1 && QByteArray(argv[1]) == "text" ? new QLabel(QStringLiteral("Tarvik")) : new QWidget;
    window.setCentralWidget(centre);
    FirstPaint probe;
    centre->installEventFilter(&probe);
    window.showMaximized();
    return app.exec();
}
