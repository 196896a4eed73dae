#include "wire/value.hpp"

#include <string>

namespace wire {
namespace {
constexpr std::string_view kNames[] = {"null", "text", "number", "integer", "boolean", "date"};

[[noreturn]] void mismatch(Type want, Type have) {
  throw TypeError("value is " + std::string(typeName(have)) + ", not " +
                  std::string(typeName(want)));
}
}  // namespace

std::string_view typeName(Type t) { return kNames[static_cast<int>(t)]; }

bool parseTypeName(std::string_view name, Type& out) {
  for (int i = 1; i < 6; ++i)
    if (kNames[i] == name) {
      out = static_cast<Type>(i);
      return true;
    }
  return false;
}

const std::string& Value::text() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  mismatch(Type::Text, type());
}
double Value::number() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  mismatch(Type::Number, type());
}
std::int64_t Value::integer() const {
  if (auto p = std::get_if<std::int64_t>(&v_)) return *p;
  mismatch(Type::Integer, type());
}
bool Value::boolean() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  mismatch(Type::Boolean, type());
}
Date Value::date() const {
  if (auto p = std::get_if<Date>(&v_)) return *p;
  mismatch(Type::Date, type());
}

std::string debugString(const Value& v) {
  switch (v.type()) {
    case Type::Null: return "null";
    case Type::Text: return v.text();
    case Type::Number: return std::to_string(v.number());
    case Type::Integer: return std::to_string(v.integer());
    case Type::Boolean: return v.boolean() ? "true" : "false";
    case Type::Date: return v.date().empty() ? "0" : v.date().iso();
  }
  return {};
}

}  // namespace wire
