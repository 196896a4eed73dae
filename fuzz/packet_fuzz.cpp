/*
 * Fuzzes the packet decoder and encoder together through the shared round trip.
 */
#include "roundtrip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::roundTrip(data, size, wire::decodePacket,
                         [](const wire::Packet& x) { return wire::encodePacket(x); });
}
