#pragma once
// A single value as it lives in a record set field and travels in a packet or a call.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "wire/date.hpp"

namespace wire {

// Field and value types. Null is a value, never a field type.
enum class Type : std::uint8_t { Null, Text, Number, Integer, Boolean, Date };

std::string_view typeName(Type t);  // "null", "text", "number", "integer", "boolean", "date"
bool parseTypeName(std::string_view name, Type& out);

// Asking a value for a kind it does not hold.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  Value() = default;  // null
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(double d) : v_(d) {}
  Value(std::int64_t i) : v_(i) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(bool b) : v_(b) {}
  Value(Date d) : v_(d) {}

  static Value null() { return {}; }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return v_.index() == 0; }

  // Strict accessors: throw TypeError when the value holds another kind.
  const std::string& text() const;
  double number() const;
  std::int64_t integer() const;
  bool boolean() const;
  Date date() const;

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  // The order follows Type.
  std::variant<std::monostate, std::string, double, std::int64_t, bool, Date> v_;
};

// For test output and logs: text unquoted, dates as YYYY-MM-DD, null as "null".
std::string debugString(const Value& v);

}  // namespace wire
