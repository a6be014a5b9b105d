// The About box, and ShowAbout, which opens the maker's web address when the user asks for it.
#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

namespace orvane {

class AboutBox : public QDialog {
    Q_OBJECT

public:
    enum {
        ResultMoreInfo = 101
    };
    explicit AboutBox(QWidget *parent = nullptr);
};

// Shows the About box modally over the main window; when it ends with button 101 the web
// address is opened, `owner` standing in as the parent for anything the opener shows.
void ShowAbout(QWidget *owner);

// Replaces the call that opens the web address (tests); nullptr restores QDesktopServices.
void setUrlOpener(std::function<void(const QUrl &)> opener);

} // namespace orvane
