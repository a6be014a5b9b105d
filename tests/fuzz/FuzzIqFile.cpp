// Fuzz target: an IQ recording from anywhere, read as orvane-fax reads it: as a WAV (its auxi
// chunk included) and as a raw file named as gqrx names them; the bytes also as an auxi chunk
// and, cut short, as a file name. It opens or says why not; read, it gives finite samples,
// never more per block than asked, never more in all than its length says.
#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "IqFile.h"

#include <cmath>
#include <cstdint>

using namespace orvane;
using fuzz::check;

namespace {

void readAll(const QString &path)
{
    IqFileReader reader;
    QString error;
    if (!reader.open(path, &error)) {
        check(!error.isEmpty());
        return;
    }
    check(reader.info().sampleRate >= kMinIqRate && reader.info().sampleRate <= kMaxIqRate);
    check(reader.info().centreHz >= 0);
    std::vector<IqSample> block;
    std::int64_t total = 0;
    for (int blocks = 0; blocks < 1 << 16; ++blocks) {
        const std::size_t n = reader.read(&block, 1024);
        if (n == 0)
            break;
        check(n <= 1024 && block.size() == n);
        for (const IqSample &v : block)
            check(std::isfinite(v.real()) && std::isfinite(v.imag()));
        total += std::int64_t(n);
    }
    check(reader.framesRead() == total);
    if (reader.info().frames >= 0)
        check(total <= reader.info().frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    readAll(fuzz::scratchFile(QStringLiteral("iq.wav"), bytes));
    readAll(fuzz::scratchFile(QStringLiteral("gqrx_20261215_023000_8040000_250000_fc.raw"), bytes));
    if (const std::optional<AuxiChunk> auxi = parseAuxiChunk(bytes))
        check(auxi->centreHz >= 0 && auxi->sampleRate >= 0);
    const IqNameFacts facts = parseIqFileName(QString::fromLatin1(bytes.left(200)));
    check(facts.centreHz >= 0 && std::isfinite(facts.centreHz) && facts.sampleRate >= 0);
    return 0;
}
