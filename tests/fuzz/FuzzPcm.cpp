// Fuzz target: raw PCM as a pipe or a recorder delivers it, in blocks of any size. Input:
// byte 0 the format (even: 16-bit, odd: 32-bit float), byte 1 the channels (1 to 8), byte 2
// a block size seed, then the PCM. However the bytes are cut into blocks, the samples are the
// same as in one block: one per whole frame, the first channel's, 16-bit ones within -1..1,
// float ones as sent but for those that are no number, which are silence.
#include "FuzzCheck.h"
#include "SampleFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace orvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const PcmFormat format = data[0] % 2 ? PcmFormat::Float32 : PcmFormat::Int16;
    const int channels = 1 + data[1] % 8;
    unsigned seed = data[2];
    const char *pcm = reinterpret_cast<const char *>(data + 3);
    const size_t bytes = size - 3;

    PcmConverter whole(format, channels);
    std::vector<float> all;
    const size_t count = whole.convert(pcm, bytes, &all);
    const size_t frame = size_t(whole.frameBytes());
    check(frame == size_t(channels) * (format == PcmFormat::Int16 ? 2 : 4));
    check(count == bytes / frame && all.size() == count);
    for (size_t i = 0; i < count; ++i) {
        if (format == PcmFormat::Int16) {
            check(all[i] >= -1.0f && all[i] <= 1.0f);
        } else {
            float sent;
            std::memcpy(&sent, pcm + i * frame, sizeof sent);
            const float expected = std::isfinite(sent) ? sent : 0.0f;
            check(std::memcmp(&expected, &all[i], sizeof expected) == 0);
        }
    }

    PcmConverter pieces(format, channels);
    std::vector<float> joined, block;
    for (size_t at = 0; at < bytes;) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min(bytes - at, size_t(seed >> 16) % 23);
        pieces.convert(pcm + at, n, &block);
        joined.insert(joined.end(), block.begin(), block.end());
        at += n;
    }
    check(joined.size() == all.size());
    check(joined.empty() || std::memcmp(joined.data(), all.data(), joined.size() * sizeof(float)) == 0);
    return 0;
}
