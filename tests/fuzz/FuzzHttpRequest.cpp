// Fuzz target: a request head as the capture service's page reads it from any client. Input:
// the bytes a client sends. Where the head ends is found or not, and a head is a request or
// an error to answer: a request has a token method and a target without spaces or controls;
// HTTP/1.0 never keeps the connection; the answer's head is one well-formed block.
#include "FuzzCheck.h"
#include "WatchHttp.h"

#include <cstdint>

using namespace orvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = httpHeadEnd(bytes);
    check(end == -1 || (end >= 2 && end <= bytes.size() && bytes[end - 1] == '\n'));
    const HttpRequestHead head = parseHttpRequestHead(end < 0 ? bytes : bytes.first(end));
    check(head.status == 0 || head.status == 400 || head.status == 505);
    if (head.status == 0) {
        check(!head.method.isEmpty() && head.method.size() <= 32);
        check(!head.target.isEmpty());
        for (char c : head.target)
            check(uchar(c) > 0x20 && uchar(c) != 0x7f);
        check(head.minorVersion == 0 || head.minorVersion == 1);
        check(!(head.minorVersion == 0 && head.keepAlive));
    }
    const QByteArray answer =
        httpResponseHead(head.status ? head.status : 200, {{"Allow", "GET, HEAD"}}, 12, head.keepAlive);
    check(answer.startsWith("HTTP/1.1 ") && answer.endsWith("\r\n\r\n") && answer.count("\r\n\r\n") == 1);
    return 0;
}
