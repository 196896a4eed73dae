#pragma once
// JSON encoding of packets, calls, replies and queries. Decoders check the whole shape and
// throw DecodeError with a message that says what is wrong; they never return half a result.
//
// Scalars outside a packet (call arguments, results, by-reference values, query parameters)
// carry their type in their JSON form, so that every value comes back as it went:
//   null -> null          boolean -> true/false       text -> "string"
//   integer -> 42          number -> 42.0, 1.5, 1e+300 (always with a '.' or an exponent)
//   date -> {"date":"2024-01-31"}, {"date":"2024-01-31T12:30:00"}, empty date {"date":null}
// A JSON object with "fields" is a data packet, a JSON array is a Node::Array.
// Inside a packet the field types say what each column holds: a date is "YYYY-MM-DD" (with
// "THH:MM:SS[.fraction]" when it has a time of day) and the empty date travels as null, so a
// Date(0) in a date field comes back as a null value.

#include <stdexcept>
#include <string>
#include <string_view>

#include "wire/call.hpp"

namespace wire {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that has no wire form (a NaN or infinite number, a date outside years 1..9999, a value
// of another type than its packet field, a row of the wrong width, text that is not UTF-8).
// Raised by the encoders so that a bad value fails where it was made, not at the peer.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string encodePacket(const Packet& p);
Packet decodePacket(std::string_view json);

std::string encodeCall(const Call& c);
Call decodeCall(std::string_view json);

std::string encodeReply(const Reply& r);
Reply decodeReply(std::string_view json);

std::string encodeQuery(const Query& q);
Query decodeQuery(std::string_view json);

// A single node (argument or result) on its own, in the form used inside calls and replies.
std::string encodeNode(const Node& n);
Node decodeNode(std::string_view json);

}  // namespace wire
