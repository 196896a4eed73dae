#pragma once
// JSON encoding of packets, calls, replies and queries. Decoders check the whole shape and
// throw DecodeError with a message that says what is wrong; they never return half a result.

#include <stdexcept>
#include <string>
#include <string_view>

#include "wire/call.hpp"

namespace wire {

class DecodeError : public std::runtime_error {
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

}  // namespace wire
