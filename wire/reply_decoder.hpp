#pragma once
// The decoder of one client session's replies; framework::remote::Connection holds one.
//
// The free decoders (codec.hpp, binary.hpp) suit the server and the tools: a parser is kept
// per thread only for documents up to 1 MiB, so that no worker thread holds several times the
// largest packet it ever saw for the rest of the process. A client decodes one large answer
// after another on one thread, and parsing each into fresh pages costs about as much as the
// parse itself. A ReplyDecoder keeps between replies:
//   JSON    the parser, sized by the largest document so far: about 14 times that size
//           allocated and under 3 times resident (its tape and indexes are sized for the worst
//           case and only partly touched); and, once a text came without spare room after it,
//           the parser's padded copy of the input;
//   binary  the first block of the reader's zone, 8 times the largest reply so far allocated,
//           about 5 times resident for packets by column.
// Results and errors are those of the free decoders; a failed decode leaves it as usable as
// before. Not for use by two threads at once.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "wire/call.hpp"

namespace wire {

class ReplyDecoder {
 public:
  ReplyDecoder() = default;

  // As decodeReply and decodePacket (codec.hpp). A text with 64 bytes of spare capacity after
  // it (the connection reserves its receive buffer so) is parsed where it is; any other is
  // first copied into a padded buffer of the parser's, which is kept as well.
  Reply decodeJson(const std::string& json);
  Packet decodePacketJson(const std::string& json);
  // As decodeReplyBinary (binary.hpp).
  Reply decodeBinary(std::string_view data);

  // The size of document the JSON parser is sized for, and the bytes of the binary reader's
  // kept block (0 before the first use of each).
  std::size_t jsonCapacity() const;
  std::size_t binaryBlock() const;

 private:
  struct Json;
  struct Binary;
  struct Free {
    void operator()(Json* p) const noexcept;
    void operator()(Binary* p) const noexcept;
  };
  std::unique_ptr<Json, Free> json_;
  std::unique_ptr<Binary, Free> binary_;
};

}  // namespace wire
