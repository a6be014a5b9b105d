// What the fuzz targets share: a promise that stops the run where it is broken.
#pragma once

namespace fuzz {

// Traps at once, so that libFuzzer and the replay test both report the input that broke it.
inline void check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

} // namespace fuzz
