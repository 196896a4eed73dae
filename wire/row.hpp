#pragma once
// The values of one packet row, and the blocks that large packets take their rows from.
//
// A Row behaves as a std::vector<Value> for everything a packet, a record set or a test does
// with it (size, indexing, iteration, push_back, reserve, resize, comparison). Its values live
// either in an array of its own or in a block shared with the rows made after it by the same
// RowBlocks: a reply of 100,000 accounts is then a few hundred allocations instead of 100,000,
// and its rows are next to one another in memory. A block is freed when the last row in it
// goes, wherever and on whichever thread that happens, so rows can be moved into a record set
// and outlive the packet and the RowBlocks that made them. A row that grows past its place in a
// block moves its values to an array of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include "wire/value.hpp"

namespace wire {

namespace detail {
struct RowBlock;
}

class Row {
 public:
  using value_type = Value;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Value&;
  using const_reference = const Value&;
  using pointer = Value*;
  using const_pointer = const Value*;
  using iterator = Value*;
  using const_iterator = const Value*;

  Row() noexcept = default;
  explicit Row(size_type n);  // n nulls
  Row(std::initializer_list<Value> values);
  template <class It>
  requires std::input_iterator<It> Row(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  Row(const Row& o);
  Row(Row&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_), block_(o.block_) {
    o.forget();
  }
  Row& operator=(const Row& o);
  Row& operator=(Row&& o) noexcept;
  ~Row() { release(); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }
  Value* data() noexcept { return data_; }
  const Value* data() const noexcept { return data_; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  Value& operator[](size_type i) noexcept { return data_[i]; }
  const Value& operator[](size_type i) const noexcept { return data_[i]; }
  Value& at(size_type i) {
    if (i >= size_) outOfRange(i);
    return data_[i];
  }
  const Value& at(size_type i) const {
    if (i >= size_) outOfRange(i);
    return data_[i];
  }
  Value& front() noexcept { return data_[0]; }
  const Value& front() const noexcept { return data_[0]; }
  Value& back() noexcept { return data_[size_ - 1]; }
  const Value& back() const noexcept { return data_[size_ - 1]; }

  void reserve(size_type n) {
    if (n > capacity_) moveTo(n);
  }
  void resize(size_type n);
  void clear() noexcept { shrinkTo(0); }
  void assign(size_type n, const Value& v);
  void push_back(const Value& v) { emplace_back(v); }
  void push_back(Value&& v) { emplace_back(std::move(v)); }
  template <class... A>
  Value& emplace_back(A&&... args) {
    if (size_ == capacity_) {
      // The argument may be a value of this row: build it before the values move.
      Value v(std::forward<A>(args)...);
      moveTo(grown(size_ + 1));
      return *new (data_ + size_++) Value(std::move(v));
    }
    return *new (data_ + size_++) Value(std::forward<A>(args)...);
  }
  void pop_back() noexcept { shrinkTo(size_ - 1); }
  iterator erase(const_iterator pos);
  void swap(Row& o) noexcept;

  // For tests and benchmarks: whether the values live in a shared block.
  bool inBlock() const noexcept { return block_ != nullptr; }

  friend bool operator==(const Row& a, const Row& b);

 private:
  friend class RowBlocks;
  Row(Value* data, std::uint32_t n, detail::RowBlock* block) noexcept
      : data_(data), size_(n), capacity_(n), block_(block) {}

  void forget() noexcept {
    data_ = nullptr;
    size_ = capacity_ = 0;
    block_ = nullptr;
  }
  void release() noexcept;
  void shrinkTo(size_type n) noexcept;
  void moveTo(size_type capacity);  // into an array of its own
  size_type grown(size_type need) const noexcept {
    const size_type twice = capacity_ ? 2 * static_cast<size_type>(capacity_) : 4;
    return twice > need ? twice : need;
  }
  [[noreturn]] void outOfRange(size_type i) const;

  Value* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  detail::RowBlock* block_ = nullptr;  // null: data_ is this row's own array (or nothing)
};

inline void swap(Row& a, Row& b) noexcept {
  a.swap(b);
}

// Makes rows of nulls whose values come from shared blocks of about `blockBytes` (64 KiB, which
// the allocator hands out and takes back without mapping fresh pages). Not thread-safe itself;
// the rows it made are as any Row.
class RowBlocks {
 public:
  static constexpr std::size_t kDefaultBlockBytes = std::size_t{64} * 1024;

  explicit RowBlocks(std::size_t blockBytes = kDefaultBlockBytes);
  ~RowBlocks();
  RowBlocks(const RowBlocks&) = delete;
  RowBlocks& operator=(const RowBlocks&) = delete;

  // A row of `width` nulls (size and capacity `width`).
  Row make(std::size_t width);
  // A copy of `r` in a block.
  Row copy(const Row& r);

 private:
  void open(std::size_t values);

  std::size_t perBlock_;
  detail::RowBlock* block_ = nullptr;
};

}  // namespace wire
