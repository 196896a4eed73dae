#include "roundtrip.hpp"
#include "wire/binary.hpp"

// The binary reply form: what its decoder accepts must encode again, in the binary form and in
// JSON (the two forms carry the same values).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::roundTrip(data, size, wire::decodeReplyBinary, [](const wire::Reply& x) {
    (void)wire::encodeReply(x);
    return wire::encodeReplyBinary(x);
  });
}
