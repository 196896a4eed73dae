/*
 * Runs fuzzer input through the reply decoder and its matching encoder.
 */
#include "roundtrip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::roundTrip(data, size, wire::decodeReply,
                         [](const wire::Reply& x) { return wire::encodeReply(x); });
}
