#pragma once
// A single value as it lives in a record set field and travels in a packet or a call.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The text of a value: a string_view into the value (always NUL-terminated, so c_str() works)
// that turns into a std::string wherever one is asked for. Valid while the value it came from
// is not changed, moved or destroyed; keep a std::string to hold the text longer.
class TextRef : public std::string_view {
 public:
  const char* c_str() const { return data(); }
  std::string str() const { return std::string(data(), size()); }
  operator std::string() const { return str(); }
  // As std::string::substr did: a string of its own.
  std::string substr(size_type pos = 0, size_type n = npos) const {
    return std::string(std::string_view::substr(pos, n));
  }

  friend std::string operator+(const TextRef& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const TextRef& b) { return a + b.str(); }
  friend std::string operator+(const TextRef& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const TextRef& b) { return a + b.str(); }
  friend std::string operator+(const TextRef& a, char b) { return a.str() + b; }
  friend std::string operator+(char a, const TextRef& b) { return a + b.str(); }
  friend std::string operator+(const TextRef& a, const TextRef& b) { return a.str() + b.str(); }

 private:
  friend class Value;
  constexpr TextRef(const char* p, std::size_t n) : std::string_view(p, n) {}
};

// 16 bytes: a record set of 100,000 rows of 26 fields holds 2.6 million of them. Texts of up to
// 14 bytes live inside the value; longer ones in one heap block of their exact size, shared by
// the copies of the value (a text never changes once made, so a copy only counts one more
// holder): the supplier's name repeated on every account of a document is then one block.
class Value {
 public:
  Value() noexcept = default;  // null
  Value(std::string_view s) { setText(s.data(), s.size()); }
  Value(const std::string& s) { setText(s.data(), s.size()); }
  Value(const char* s) { setText(s, std::strlen(s)); }
  Value(double d) noexcept { setScalar(Type::Number, d); }
  Value(std::int64_t i) noexcept { setScalar(Type::Integer, i); }
  Value(int i) noexcept { setScalar(Type::Integer, static_cast<std::int64_t>(i)); }
  Value(bool b) noexcept { setScalar(Type::Boolean, b); }
  Value(Date d) noexcept { setScalar(Type::Date, d.serial()); }

  Value(const Value& o) noexcept {
    takeRepresentation(o);
    if (tag_ & kHeap) share();
  }
  Value(Value&& o) noexcept {
    takeRepresentation(o);
    o.tag_ = 0;
  }
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      release();
      takeRepresentation(o);
      o.tag_ = 0;
    }
    return *this;
  }
  ~Value() { release(); }

  static Value null() { return {}; }

  Type type() const { return static_cast<Type>(tag_ & kTypeMask); }
  bool isNull() const { return type() == Type::Null; }

  // Strict accessors: throw TypeError when the value holds another kind.
  TextRef text() const;
  double number() const;
  std::int64_t integer() const;
  bool boolean() const;
  Date date() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  static constexpr std::uint8_t kTypeMask = 0x07;
  static constexpr std::uint8_t kHeap = 0x08;
  static constexpr std::size_t kInline = sizeof(void*) + 6;  // plus the NUL, in raw_

  template <class T>
  void setScalar(Type t, T v) noexcept {
    std::memcpy(raw_, &v, sizeof v);
    tag_ = static_cast<std::uint8_t>(t);
  }
  template <class T>
  T scalar() const noexcept {
    T v;
    std::memcpy(&v, raw_, sizeof v);
    return v;
  }
  void setText(const char* s, std::size_t n);
  // A heap text: a count of its holders, then its bytes and a NUL.
  struct Shared;
  Shared* shared() const noexcept { return static_cast<Shared*>(scalar<void*>()); }
  const char* heapText() const noexcept;
  void share() const noexcept;
  void unshare() noexcept;
  std::uint32_t heapSize() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, raw_ + sizeof(void*), sizeof n);
    return n;
  }
  void release() noexcept {
    if (tag_ & kHeap) unshare();
    tag_ = 0;
  }

  // Inline text: bytes, NUL, length in the high nibble of tag_. Heap text: pointer and size.
  // The bytes of another value as they stand: an inline text or scalar, or the pointer and size
  // of a heap text (whose ownership the caller settles).
  void takeRepresentation(const Value& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    tag_ = o.tag_;
  }

  alignas(8) char raw_[15]{};
  std::uint8_t tag_ = 0;
};

static_assert(sizeof(Value) == 16);

// For test output and logs: text unquoted, dates as YYYY-MM-DD, null as "null".
std::string debugString(const Value& v);

}  // namespace wire
