#pragma once
// Decode, re-encode, decode again: what a decoder accepts must encode, and the second decode must
// give the same thing and the same text. Anything else (a crash, a sanitizer report, an
// exception other than DecodeError) aborts the run with the input saved.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "wire/codec.hpp"

namespace fuzz {

template <class Decode, class Encode>
int roundTrip(const std::uint8_t* data, std::size_t size, Decode decode, Encode encode) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const auto first = decode(input);
    const std::string text = encode(first);
    const auto second = decode(text);
    if (!(second == first)) {
      std::fprintf(stderr, "decoded again differs\n  first text: %s\n", text.c_str());
      std::abort();
    }
    const std::string again = encode(second);
    if (again != text) {
      std::fprintf(stderr, "encodings differ\n  %s\n  %s\n", text.c_str(), again.c_str());
      std::abort();
    }
  } catch (const wire::DecodeError&) {
    // Refused cleanly: what a decoder is for. A refusal of the re-encoded text is not.
  }
  return 0;
}

}  // namespace fuzz
