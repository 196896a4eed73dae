#include "roundtrip.hpp"
#include "wire/binary.hpp"
#include "wire/frame.hpp"

// The streamed form of the list: what its reader accepts must encode again, in frames, in the
// binary form and in JSON (the forms carry the same values). Cut into three-row frames, so that
// the re-encoding has frames of its own to read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::roundTrip(data, size, wire::decodeReplyFrames, [](const wire::Reply& x) {
    (void)wire::encodeReply(x);
    (void)wire::encodeReplyBinary(x);
    if (auto frames = wire::encodeReplyFrames(x, 3)) return *frames;
    // A fault: the stream of no packets that ends with it.
    std::string out;
    wire::appendFramesHead(out, {});
    wire::appendFramesEnd(out, x);
    return out;
  });
}
