#pragma once
// Remote calls: POST /rpc {"module":…,"method":…,"args":[…]} answered by
// {"result":…,"byref":{"2":…}} or {"fault":"text"}; named queries: POST /query.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "wire/packet.hpp"

namespace wire {

// An argument or a result: a single value, a data packet, or an array of nodes
// (GetParamGeral answers an array of two packets, GeraContas arrays of codes and entries).
class Node {
 public:
  using Array = std::vector<Node>;
  Node() = default;  // null value
  Node(Value v) : v_(std::move(v)) {}
  Node(Packet p) : v_(std::move(p)) {}
  Node(Array a) : v_(std::move(a)) {}
  // Anything a value is made of; never another Node, which the copy and move constructors take.
  template <class T, std::enable_if_t<std::is_constructible_v<Value, T> &&
                                          !std::is_same_v<std::remove_cvref_t<T>, Node>,
                                      int> = 0>
  Node(T&& v) : v_(Value(std::forward<T>(v))) {}

  bool isValue() const { return v_.index() == 0; }
  bool isPacket() const { return v_.index() == 1; }
  bool isArray() const { return v_.index() == 2; }
  bool isNull() const { return isValue() && value().isNull(); }

  // Throw TypeError when the node holds another kind.
  const Value& value() const;
  const Packet& packet() const;
  Packet& packet();
  const Array& array() const;
  Array& array();

  friend bool operator==(const Node& a, const Node& b) { return a.v_ == b.v_; }

 private:
  std::variant<Value, Packet, Array> v_;
};

// An array of nodes with each item moved in: a braced Node::Array{...} copies every item out of
// its initializer list, which for the packets of a large answer is a copy of every row.
template <class... T>
Node::Array arrayOf(T&&... items) {
  Node::Array a;
  a.reserve(sizeof...(items));
  (a.emplace_back(std::forward<T>(items)), ...);
  return a;
}

struct Call {
  std::string module;  // "pag16000.rdmEmprestimo"
  std::string method;  // "GetFilial"
  std::vector<Node> args;
  bool operator==(const Call&) const = default;
};

struct Reply {
  Node result;
  std::map<int, Node> byref;         // argument index (0-based) -> new value
  std::optional<std::string> fault;  // an application failure, shown to the operator
  bool operator==(const Reply&) const = default;
};

// A read-only named query of the host database.
struct Query {
  std::string name;
  std::map<std::string, Value> params;
  bool operator==(const Query&) const = default;
};

}  // namespace wire
