/*
 * Builds, shares, reads, compares and prints the 16-byte values. A text is stored inline or in a
 * counted heap block, and the tag byte records which, so reading and releasing both depend on it.
 * Copies of a heap text share its block through the holder count, and the last one to let go frees
 * it. The typed accessors check the kind before they touch the raw bytes.
 */
#include "wire/value.hpp"

#include <atomic>
#include <limits>
#include <new>
#include <string>

namespace wire {
namespace {
// Indexed by the numeric value of Type, so the order must match the enum.
constexpr std::string_view kNames[] = {"null", "text", "number", "integer", "boolean", "date"};

[[noreturn]] void mismatch(Type want, Type have) {
  throw TypeError("value is " + std::string(typeName(have)) + ", not " +
                  std::string(typeName(want)));
}
}  // namespace

std::string_view typeName(Type t) {
  return kNames[static_cast<int>(t)];
}

bool parseTypeName(std::string_view name, Type& out) {
  // Starts at 1 so that "null" is refused as a field type; `out` is left alone when nothing
  // matches.
  for (int i = 1; i < 6; ++i)
    if (kNames[i] == name) {
      out = static_cast<Type>(i);
      return true;
    }
  return false;
}

struct Value::Shared {
  std::atomic<std::uint32_t> holders{1};
  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};

const char* Value::heapText() const noexcept {
  return shared()->bytes();
}

void Value::share() const noexcept {
  // Relaxed is enough: the value being copied already holds the block, so it cannot be freed
  // meanwhile.
  shared()->holders.fetch_add(1, std::memory_order_relaxed);
}

void Value::unshare() noexcept {
  Shared* h = shared();
  // Acquire-release makes the other holders' use of the block happen before the last one frees it.
  if (h->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~Shared();
    ::operator delete(static_cast<void*>(h));
  }
}

void Value::setText(const char* s, std::size_t n) {
  if (n <= kInline) {
    std::memcpy(raw_, s, n);
    raw_[n] = '\0';
    // "abc" gives 1 | (3 << 4) = 0x31. A length of 14 still fits the nibble and leaves bit 3,
    // kHeap, clear.
    tag_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(Type::Text) | (n << 4));
    return;
  }
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
  void* block = ::operator new(sizeof(Shared) + n + 1);
  Shared* h = new (block) Shared;
  std::memcpy(h->bytes(), s, n);
  h->bytes()[n] = '\0';
  const auto size = static_cast<std::uint32_t>(n);
  void* p = h;
  std::memcpy(raw_, &p, sizeof p);
  std::memcpy(raw_ + sizeof p, &size, sizeof size);
  tag_ = static_cast<std::uint8_t>(Type::Text) | kHeap;
}

Value& Value::operator=(const Value& o) {
  if (this == &o) return *this;
  // The copy takes its hold before the old text is released.
  Value copy(o);
  *this = std::move(copy);
  return *this;
}

TextRef Value::text() const {
  if (type() != Type::Text) mismatch(Type::Text, type());
  if (tag_ & kHeap) return TextRef(heapText(), heapSize());
  return TextRef(raw_, static_cast<std::size_t>(tag_ >> 4));
}
double Value::number() const {
  if (type() != Type::Number) mismatch(Type::Number, type());
  return scalar<double>();
}
std::int64_t Value::integer() const {
  if (type() != Type::Integer) mismatch(Type::Integer, type());
  return scalar<std::int64_t>();
}
bool Value::boolean() const {
  if (type() != Type::Boolean) mismatch(Type::Boolean, type());
  return scalar<bool>();
}
Date Value::date() const {
  if (type() != Type::Date) mismatch(Type::Date, type());
  return Date(scalar<double>());
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Null:
      return true;
    case Type::Text:
      return std::string_view(a.text()) == std::string_view(b.text());
    case Type::Number:
    case Type::Date:
      return a.scalar<double>() == b.scalar<double>();
    case Type::Integer:
      return a.scalar<std::int64_t>() == b.scalar<std::int64_t>();
    case Type::Boolean:
      return a.scalar<bool>() == b.scalar<bool>();
  }
  return false;
}

std::string debugString(const Value& v) {
  switch (v.type()) {
    case Type::Null:
      return "null";
    case Type::Text:
      return v.text();
    case Type::Number:
      // Prints six decimals: 1.5 becomes "1.500000".
      return std::to_string(v.number());
    case Type::Integer:
      return std::to_string(v.integer());
    case Type::Boolean:
      return v.boolean() ? "true" : "false";
    case Type::Date:
      return v.date().empty() ? "0" : v.date().iso();
  }
  return {};
}

}  // namespace wire
