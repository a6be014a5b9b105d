// Radio control through Hamlib: the rig is opened for each capture (it may have been switched
// off in between), set to the dial and upper sideband, read back and closed again.
#pragma once

#include "CaptureParts.h"
#include "WatchList.h"

namespace orvane {

class HamlibRig : public RigControl {
public:
    explicit HamlibRig(RigSettings settings);
    RigReport tune(int dialHz) override;

private:
    RigSettings m_settings;
};

} // namespace orvane
