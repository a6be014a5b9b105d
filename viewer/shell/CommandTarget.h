// A receiver of menu and accelerator commands. The main window offers a command to the active
// pane first, then the document, the window itself and the application; a command nobody on
// that route handles shows disabled.
#pragma once

namespace orvane {

class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual bool handlesCommand(int id) const = 0;
    virtual void runCommand(int id) = 0;
    virtual bool commandChecked(int id) const { return false; }
};

} // namespace orvane
