// The maker's web address: the caption, the About box button and ShowAbout use it.
#pragma once

namespace orvane {

inline constexpr const char *kMakerWebAddress = "www.tarvik.example";
inline constexpr const char *kApplicationName = "Orvane";

} // namespace orvane
