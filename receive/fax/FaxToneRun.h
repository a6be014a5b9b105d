// A run of blocks in which a tone is heard: it counts once heard for a second, and it is
// over after three blocks without it (or at once, where a single miss must end it). Blocks
// in which the tone is heard only weakly (a fade swallowing part of it) keep the run going,
// and count towards its second, once half of it was heard clearly. A start tone heard as an
// alternation also sums its period products: they tell the mistuning.
#pragma once

#include "FaxDsp.h"

#include <complex>
#include <cstdint>

namespace orvane {

class FaxToneRun {
public:
    static constexpr int HeardBlocks = 10; // 1 s
    static constexpr int ClearBlocks = 5;  // of them heard clearly

    enum class Outcome {
        None,
        Heard,      // the block that made the run long enough
        Continuing, // a further block of a run already heard
        Over,       // the run ended: overAt()
    };

    void reset();
    // One block: `kind` the tone heard (0: none; a change of kind restarts the sums), `weak`
    // when only faintly, `period` its period product, nullptr when it came as a plain audio
    // tone.
    Outcome process(int kind, const PeriodProducts *period, std::int64_t blockStart, int blockLength,
                    bool missEndsAtOnce, bool weak = false);

    int length() const { return m_run; }
    int kind() const { return m_kind; }
    std::int64_t begin() const { return m_begin; }   // working index of the run's first block
    std::int64_t overAt() const { return m_overAt; } // where the last block with the tone ended
    // The period products summed over the run's alternation blocks, and how many.
    const PeriodProducts &periodSum() const { return m_period; }
    int periodCount() const { return m_periodCount; }

private:
    int m_run = 0;
    int m_clear = 0; // blocks of the run heard clearly
    bool m_heard = false;
    int m_miss = 0;
    int m_kind = 0;
    std::int64_t m_begin = 0;
    std::int64_t m_overAt = 0;
    PeriodProducts m_period;
    int m_periodCount = 0;
};

} // namespace orvane
