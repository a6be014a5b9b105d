// The document the window framework expects: it holds nothing and handles no command.
#pragma once

#include "CommandTarget.h"

namespace orvane {

class COrvaneDoc : public CommandTarget {
public:
    bool handlesCommand(int) const override { return false; }
    void runCommand(int) override { }
};

} // namespace orvane
