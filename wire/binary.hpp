#pragma once
// The compact binary form of replies (MessagePack), for large answers: a client asks for it
// per request with `Accept: application/x-msgpack`; JSON stays the default and the form that
// tools and tests read. A decoded binary reply equals, value for value, the JSON one.
//
// Packets travel by column, each column as runs of [value, count]: the values that repeat on
// every account of a document (its value, status, supplier, number) go once per document.
//
//   reply   {"result": node, "byref": {index: node}, "fault": str}   (keys as in JSON)
//   node    nil | bool | str (text) | int (integer) | float64 (number) | ext 1 (date: the serial
//           as a big-endian float64) | array (Node::Array) | map (packet)
//   packet  {"fields": [[name, type, size], ...], "rows": n, "columns": [[v, k, v, k, ...], ...],
//            "states": [0..3, ...], "originals": [[v, ...] or [], ...]}   (the last two: delta)
//   types   1 text, 2 number, 3 integer, 4 boolean, 5 date; inside a packet a date is its serial
//           as a float64 and the empty date travels as nil, as in JSON.
//
// The decoder checks what the JSON decoder checks (field names, types, widths, UTF-8, dates,
// numbers, the limits of wire/codec.hpp) and throws DecodeError; the encoder throws EncodeError
// for what has no wire form.

#include <string>
#include <string_view>

#include "wire/codec.hpp"

namespace wire {

inline constexpr std::string_view kBinaryContentType = "application/x-msgpack";

std::string encodeReplyBinary(const Reply& r);
Reply decodeReplyBinary(std::string_view data);

std::string encodePacketBinary(const Packet& p);
Packet decodePacketBinary(std::string_view data);

}  // namespace wire
