/*
 * Builds the factory that makes one fax picture decoder per call.
 */
#include "FaxCapture.h"

#include "Reception.h"

namespace orvane {

DecoderFactory faxDecoderFactory()
{
    return [](int rate, int rpm, int ioc) { return makeFaxPictureDecoder(captureDecoderSettings(rate, rpm, ioc)); };
}

} // namespace orvane
