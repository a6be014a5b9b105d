// The main window's "Receive" menu: receive from the sound input, decode a recording, the
// received charts, and the choice of input: sound inputs and, beside them, the SDRs SoapySDR
// finds (looked for off the interface thread) or one given by its arguments. Other features
// add their items with addItem.
#pragma once

#include "SelectedBroadcast.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>

class QAction;
class QMenu;
class QWidget;

namespace orvane {

class ChartGallery;
class ReceiveWindow;

// When `window` is destroyed, the memory it freed goes back to the system.
void givesMemoryBack(QObject *window);

class ReceiveMenu : public QObject {
    Q_OBJECT

public:
    // Fills `menu`; the windows it opens belong to `mainWindow`. `selectedEntry` gives the
    // broadcast selected there.
    ReceiveMenu(QMenu *menu, QWidget *mainWindow, std::function<SelectedBroadcast()> selectedEntry);
    ~ReceiveMenu() override;

    // A new item after the window commands and before the sound input choice.
    QAction *addItem(const QString &text);
    // A button for the received charts window, acting on the selected charts' files: on one
    // chart, or on one or more (`several`).
    void addGalleryButton(const QString &text, bool several,
                          std::function<void(QWidget *gallery, const QStringList &paths)> act);

    QMenu *menu() const { return m_menu; }
    QAction *receiveAction() const { return m_receive; }
    QAction *decodeAction() const { return m_decode; }
    QAction *chartsAction() const { return m_charts; }
    QMenu *soundInputMenu() const { return m_inputs; }

    // The receive window and the received charts window while they are open (nullptr when
    // not): each is made when asked for and goes, with what it held, when closed.
    ReceiveWindow *receiveWindow() const;
    ChartGallery *gallery() const;

    ReceiveWindow *showReceiveWindow();
    // Handed to the receive window: called with each picture it saves whole, from its engine's thread.
    std::function<void(const QString &path)> afterSave;
    // Called with the pictures the received charts window moved to the trash.
    std::function<void(const QStringList &paths)> chartsDeleted;
    // Decodes `path` in the receive window; with no path asks for a file. False when nothing was
    // started: no file chosen, or the window is receiving (the user is told to stop it first).
    bool decodeRecording(const QString &path = QString());
    ChartGallery *showGallery();

private:
    void fillSoundInputs();
    void lookForSdrs();
    void chooseSdrByArguments();

    QMenu *m_menu;
    QWidget *m_mainWindow;
    std::function<SelectedBroadcast()> m_selectedEntry;
    QAction *m_receive;
    QAction *m_decode;
    QAction *m_charts;
    QAction *m_itemsEnd; // the separator before the sound input choice
    QMenu *m_inputs;
    QPointer<ReceiveWindow> m_window;
    QPointer<ChartGallery> m_gallery;
    struct GalleryButton {
        QString text;
        bool several;
        std::function<void(QWidget *, const QStringList &)> act;
    };
    QList<GalleryButton> m_galleryButtons;
    // The SDRs found the last time, and the search under way (joined before the menu goes).
    QList<QPair<QString, QString>> m_sdrs; // arguments, label
    bool m_sdrsSearched = false;
    std::thread m_sdrSearch;
    bool m_searching = false;
};

} // namespace orvane
