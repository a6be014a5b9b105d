// Fuzz target: a sound file from anywhere (WAV, FLAC, OGG, AIFF and the rest libsndfile
// reads), opened and read to its end in blocks as the decoder is fed. Input: the file's bytes.
// It opens or says why not; read, it gives finite samples, never more per block than asked,
// and never more in all than its length says when it says one.
#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "SoundFileReader.h"

#include <cmath>
#include <cstdint>

using namespace orvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QString path =
        fuzz::scratchFile(QStringLiteral("sound.wav"),
                          QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    SoundFileReader reader;
    QString error;
    const SoundFileReader::OpenResult opened = reader.open(path, &error);
    if (opened != SoundFileReader::OpenResult::Ok) {
        check(!error.isEmpty());
        return 0;
    }
    check(reader.sampleRate() >= kMinSampleRate && reader.sampleRate() <= kMaxSampleRate);
    std::vector<float> block;
    std::int64_t total = 0;
    // A small file cannot hold more than this many blocks of sound, whatever its header says.
    for (int blocks = 0; blocks < 1 << 16; ++blocks) {
        const std::size_t n = reader.read(&block, 4096);
        if (n == 0)
            break;
        check(n <= 4096 && block.size() >= n);
        for (std::size_t i = 0; i < n; ++i)
            check(std::isfinite(block[i]));
        total += std::int64_t(n);
    }
    check(reader.framesRead() == total);
    if (reader.totalFrames() >= 0)
        check(total <= reader.totalFrames());
    return 0;
}
