#include "ReceiveMenu.h"

#include "ChartGallery.h"
#include "MonitorSources.h"
#include "ReceiveWindow.h"
#include "SdrReceiver.h"
#include "SoundInputs.h"

#include "FreedMemory.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace orvane {

ReceiveMenu::ReceiveMenu(QMenu *menu, QWidget *mainWindow, std::function<SelectedBroadcast()> selectedEntry)
    : QObject(menu)
    , m_menu(menu)
    , m_mainWindow(mainWindow)
    , m_selectedEntry(std::move(selectedEntry))
{
    m_receive = menu->addAction(QStringLiteral("&Receive from sound input..."));
    m_decode = menu->addAction(QStringLiteral("&Decode a recording..."));
    m_charts = menu->addAction(QStringLiteral("Received &charts..."));
    m_itemsEnd = menu->addSeparator();
    m_inputs = menu->addMenu(QStringLiteral("Sound &input"));
    connect(m_receive, &QAction::triggered, this, [this] { showReceiveWindow(); });
    connect(m_decode, &QAction::triggered, this, [this] { decodeRecording(); });
    connect(m_charts, &QAction::triggered, this, [this] { showGallery(); });
    // Listed when the submenu opens: the sound system is not asked at start-up. SDRs are
    // looked for afresh each time it opens, and listed when found.
    connect(m_inputs, &QMenu::aboutToShow, this, [this] {
        m_sdrsSearched = m_sdrsSearched && m_searching; // a new look each time
        fillSoundInputs();
    });
}

ReceiveMenu::~ReceiveMenu()
{
    if (m_sdrSearch.joinable())
        m_sdrSearch.join();
}

void ReceiveMenu::lookForSdrs()
{
    // SoapySDR's modules may look on the network for seconds: never on the interface thread.
    if (m_searching)
        return;
    if (m_sdrSearch.joinable())
        m_sdrSearch.join();
    m_searching = true;
    QPointer<ReceiveMenu> self(this);
    m_sdrSearch = std::thread([self] {
        QList<QPair<QString, QString>> found;
        for (const SdrDeviceInfo &d : listSdrDevices())
            found << qMakePair(d.args, d.label);
        // The menu outlives the search: its destructor joins it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, found] {
                if (!self)
                    return;
                self->m_sdrs = found;
                self->m_sdrsSearched = true;
                self->m_searching = false;
                if (self->m_inputs->isVisible())
                    self->fillSoundInputs();
            },
            Qt::QueuedConnection);
    });
}

void ReceiveMenu::chooseSdrByArguments()
{
    const QByteArray chosen = chosenSoundInputId();
    bool ok = false;
    const QString args =
        QInputDialog::getText(
            m_mainWindow, QStringLiteral("SDR by its arguments"),
            QStringLiteral("SoapySDR device arguments, e.g. driver=rtlsdr,direct_samp=2 for HF on an "
                           "RTL-SDR,\nor driver=remote,remote=tcp://mast.local:55132 for an SDR on the network:"),
            QLineEdit::Normal, sdrInputArgs(chosen), &ok)
            .trimmed();
    if (ok && !args.isEmpty())
        chooseSoundInput(sdrInputId(args), QStringLiteral("SDR ") + args);
}

// Inserting before m_itemsEnd keeps the items in the order they were added. The menu owns the
// action; the caller connects it.
QAction *ReceiveMenu::addItem(const QString &text)
{
    auto *action = new QAction(text, m_menu);
    m_menu->insertAction(m_itemsEnd, action);
    return action;
}

void ReceiveMenu::addGalleryButton(const QString &text, bool several,
                                   std::function<void(QWidget *, const QStringList &)> act)
{
    m_galleryButtons.append({text, several, std::move(act)});
}

void ReceiveMenu::fillSoundInputs()
{
    // Listed afresh each time: inputs come and go.
    m_inputs->clear();
    auto *group = new QActionGroup(m_inputs);
    const QByteArray chosen = chosenSoundInputId();
    const auto add = [&](const QString &text, const QByteArray &id, const QString &name) {
        QAction *action = m_inputs->addAction(text);
        action->setCheckable(true);
        action->setChecked(id == chosen);
        action->setData(id);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [id, name] { chooseSoundInput(id, name); });
    };
    add(QStringLiteral("System default"), QByteArray(), QString());
    bool chosenPresent = chosen.isEmpty();
    for (const QAudioDevice &device : soundInputs()) {
        add(device.description(), device.id(), device.description());
        chosenPresent = chosenPresent || device.id() == chosen;
    }
    // The SDRs beside them, tuned by the selected entry's frequency.
    m_inputs->addSeparator();
    for (const auto &[args, label] : m_sdrs) {
        const QByteArray id = sdrInputId(args);
        add(QStringLiteral("SDR: %1").arg(label), id, QStringLiteral("SDR ") + label);
        chosenPresent = chosenPresent || id == chosen;
    }
    if (!chosenPresent) {
        const QString name = chosenSoundInputName();
        add(QStringLiteral("%1 (not connected)").arg(name), chosen, name);
    }
    if (m_searching || !m_sdrsSearched) {
        QAction *looking = m_inputs->addAction(QStringLiteral("Looking for SDRs..."));
        looking->setEnabled(false);
    } else if (m_sdrs.isEmpty()) {
        QAction *none = m_inputs->addAction(QStringLiteral("No SDR found"));
        none->setEnabled(false);
    }
    QAction *byArgs = m_inputs->addAction(QStringLiteral("SDR by its arguments..."));
    connect(byArgs, &QAction::triggered, this, &ReceiveMenu::chooseSdrByArguments);
    if (!m_searching && !m_sdrsSearched)
        lookForSdrs();
    // The sound server's monitors, asked for without holding up the menu: what an output plays
    // (an SDR program's audio) taken as an input.
    auto *pactl = new QProcess(m_inputs);
    connect(pactl, &QProcess::finished, this, [this, pactl, group, chosen] {
        pactl->deleteLater();
        const QList<MonitorSource> monitors = parseMonitorSources(pactl->readAllStandardOutput());
        if (monitors.isEmpty() || !m_inputs->isVisible())
            return;
        m_inputs->addSeparator();
        for (const MonitorSource &monitor : monitors) {
            const QByteArray id = monitorInputId(monitor);
            bool listed = false;
            for (QAction *a : m_inputs->actions())
                listed = listed || a->data().toByteArray() == id;
            if (listed)
                continue; // made before: already an input
            QAction *action = m_inputs->addAction(QStringLiteral("Monitor of %1").arg(monitor.output));
            action->setCheckable(true);
            action->setChecked(id == chosen);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [monitor, id] {
                // The server makes the input; until it has, the choice reads "not connected".
                chooseSoundInput(id, QStringLiteral("Monitor of %1").arg(monitor.output));
                QProcess::startDetached(QStringLiteral("pactl"), monitorInputCommand(monitor));
            });
        }
    });
    connect(pactl, &QProcess::errorOccurred, pactl, &QObject::deleteLater);
    pactl->start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
}

ReceiveWindow *ReceiveMenu::receiveWindow() const
{
    return m_window;
}

ChartGallery *ReceiveMenu::gallery() const
{
    return m_gallery;
}

namespace {

// Fits the screen the main window is on, beside the main window where the screen has room
// (right, then left); beside a main window that fills the screen there is none, and the window
// goes to the screen's right edge, over the schedule's far side rather than the station list.
void placeBeside(QWidget *window, QWidget *main)
{
    if (!main)
        return;
    QScreen *screen = main->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    if (!room.isEmpty()) {
        // The frame's own decorations come on top of the size asked for.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        window->resize(std::min(window->width(), room.width() - frame.width()),
                       std::min(window->height(), room.height() - frame.height() - 8));
    }
    const QRect frame = main->frameGeometry();
    const QSize size = window->frameGeometry().size();
    QPoint at(frame.right() + 8, frame.top());
    if (!room.isEmpty() && at.x() + size.width() > room.right()) {
        at.setX(frame.left() - size.width() - 8);
        if (at.x() < room.left())
            at.setX(std::max(room.left(), room.right() - size.width()));
    }
    if (!room.isEmpty())
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    window->move(at);
}

} // namespace

void givesMemoryBack(QObject *window)
{
    // Once it is gone, with the pictures and thumbnails it held: the heap's freed pages go back.
    QObject::connect(window, &QObject::destroyed, qApp,
                     [] { QTimer::singleShot(0, qApp, [] { releaseFreedMemory(); }); });
}

ReceiveWindow *ReceiveMenu::showReceiveWindow()
{
    if (!m_window) {
        m_window = new ReceiveWindow(m_selectedEntry, m_mainWindow);
        m_window->afterSave = afterSave;
        // Closed, it goes with what it held; the next one starts afresh.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        givesMemoryBack(m_window);
        placeBeside(m_window, m_mainWindow);
    } else if (!m_window->busy() && m_selectedEntry) {
        m_window->setParameters(m_selectedEntry());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

bool ReceiveMenu::decodeRecording(const QString &path)
{
    // A reception running in the window is never cut off for a recording: say so, and how.
    if (m_window && m_window->busy()) {
        m_window->show();
        m_window->raise();
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Decode a recording"),
                                    QStringLiteral(
                                        "The receive window is receiving. Press Stop there first (the picture so far "
                                        "is saved), then decode the recording."),
                                    QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    QString file = path;
    if (file.isEmpty())
        file = QFileDialog::getOpenFileName(
            m_mainWindow, QStringLiteral("Decode a recording"), QString(),
            QStringLiteral("Sound and IQ recordings (*.wav *.flac *.ogg *.aif *.aiff *.raw);;All files (*)"));
    if (file.isEmpty())
        return false;
    ReceiveWindow *window = showReceiveWindow();
    if (window->busy())
        return false;
    window->decodeRecording(file);
    return true;
}

ChartGallery *ReceiveMenu::showGallery()
{
    if (!m_gallery) {
        m_gallery = new ChartGallery(m_mainWindow);
        m_gallery->setAttribute(Qt::WA_DeleteOnClose);
        givesMemoryBack(m_gallery);
        for (const GalleryButton &button : m_galleryButtons) {
            ChartGallery *gallery = m_gallery;
            const auto act = button.act;
            gallery->addChartButton(button.text,
                                    button.several ? ChartGallery::Acts::OnSeveral : ChartGallery::Acts::OnOne,
                                    [gallery, act](const QStringList &paths) { act(gallery, paths); });
        }
        connect(m_gallery, &ChartGallery::chartsDeleted, this, [this](const QStringList &paths) {
            if (chartsDeleted)
                chartsDeleted(paths);
        });
    } else {
        m_gallery->refresh();
    }
    m_gallery->show();
    m_gallery->raise();
    m_gallery->activateWindow();
    return m_gallery;
}

} // namespace orvane
