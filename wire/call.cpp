/*
 * Accessors look up the wanted alternative with std::get_if and return a reference into the node's
 * own storage, so nothing is converted or copied.
 */
#include "wire/call.hpp"

namespace wire {

// A default-constructed node passes, since it holds a null Value.
const Value& Node::value() const {
  if (auto p = std::get_if<Value>(&v_)) return *p;
  throw TypeError("node is not a single value");
}
const Packet& Node::packet() const {
  if (auto p = std::get_if<Packet>(&v_)) return *p;
  throw TypeError("node is not a data packet");
}
Packet& Node::packet() {
  if (auto p = std::get_if<Packet>(&v_)) return *p;
  throw TypeError("node is not a data packet");
}
const Node::Array& Node::array() const {
  if (auto p = std::get_if<Array>(&v_)) return *p;
  throw TypeError("node is not an array");
}
// The reference dangles once the node is assigned another kind.
Node::Array& Node::array() {
  if (auto p = std::get_if<Array>(&v_)) return *p;
  throw TypeError("node is not an array");
}

}  // namespace wire
