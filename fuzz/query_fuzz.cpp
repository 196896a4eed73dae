/*
 * Runs fuzzer input through the query decoder and its matching encoder.
 */
#include "roundtrip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::roundTrip(data, size, wire::decodeQuery,
                         [](const wire::Query& x) { return wire::encodeQuery(x); });
}
