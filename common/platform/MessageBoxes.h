// Modal messages with an OK button. The programs show real message boxes; tests record them.
#pragma once

#include <QString>

namespace orvane {

class MessageBoxes {
public:
    enum class Icon {
        None,
        Information,
    };

    virtual ~MessageBoxes() = default;
    // Returns once the user has closed the message.
    virtual void Show(const QString &text, Icon icon) = 0;
};

} // namespace orvane
