// Message boxes with one OK button, modal to the given window.
#pragma once

#include "MessageBoxes.h"

class QWidget;

namespace orvane {

class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget *owner = nullptr)
        : m_owner(owner)
    {
    }
    void setOwner(QWidget *owner) { m_owner = owner; }
    void Show(const QString &text, Icon icon) override;

private:
    QWidget *m_owner;
};

} // namespace orvane
