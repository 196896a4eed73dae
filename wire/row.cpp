#include "wire/row.hpp"

#include <limits>
#include <new>
#include <string>
#include <utility>

namespace wire {

namespace detail {

// A block's header, followed by its values. `refs` counts the rows living in it, and one more
// while its RowBlocks still hands out from it. Values are constructed when a row is made and
// destroyed by their row, so a block being freed holds none.
struct alignas(Value) RowBlock {
  std::atomic<std::size_t> refs{1};
  std::size_t capacity = 0;  // values
  std::size_t used = 0;

  Value* values() noexcept { return reinterpret_cast<Value*>(this + 1); }

  static RowBlock* create(std::size_t capacity) {
    void* p = ::operator new(sizeof(RowBlock) + capacity * sizeof(Value));
    auto* b = new (p) RowBlock;
    b->capacity = capacity;
    return b;
  }
  static void unref(RowBlock* b) noexcept {
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      b->~RowBlock();
      ::operator delete(static_cast<void*>(b));
    }
  }
};

}  // namespace detail

namespace {

Value* allocate(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("row too wide");
  return static_cast<Value*>(::operator new(n * sizeof(Value)));
}

}  // namespace

Row::Row(size_type n) {
  if (n == 0) return;
  data_ = allocate(n);
  for (size_type i = 0; i < n; ++i) new (data_ + i) Value();
  size_ = capacity_ = static_cast<std::uint32_t>(n);
}

Row::Row(std::initializer_list<Value> values) : Row(values.begin(), values.end()) {}

Row::Row(const Row& o) {
  if (o.size_ == 0) return;
  data_ = allocate(o.size_);
  capacity_ = o.size_;
  for (const Value& v : o) {
    new (data_ + size_) Value(v);
    ++size_;
  }
}

Row& Row::operator=(const Row& o) {
  if (this != &o) {
    Row copy(o);
    swap(copy);
  }
  return *this;
}

Row& Row::operator=(Row&& o) noexcept {
  if (this != &o) {
    release();
    data_ = o.data_;
    size_ = o.size_;
    capacity_ = o.capacity_;
    block_ = o.block_;
    o.forget();
  }
  return *this;
}

void Row::release() noexcept {
  shrinkTo(0);
  if (block_)
    detail::RowBlock::unref(block_);
  else if (data_)
    ::operator delete(static_cast<void*>(data_));
  forget();
}

void Row::shrinkTo(size_type n) noexcept {
  while (size_ > n) data_[--size_].~Value();
}

void Row::moveTo(size_type capacity) {
  Value* fresh = allocate(capacity);
  // Moving a Value cannot fail, so the row is never left half moved.
  for (size_type i = 0; i < size_; ++i) {
    new (fresh + i) Value(std::move(data_[i]));
    data_[i].~Value();
  }
  const std::uint32_t n = size_;
  size_ = 0;
  release();
  data_ = fresh;
  size_ = n;
  capacity_ = static_cast<std::uint32_t>(capacity);
}

void Row::resize(size_type n) {
  if (n <= size_) {
    shrinkTo(n);
    return;
  }
  reserve(n);
  while (size_ < n) new (data_ + size_++) Value();
}

void Row::assign(size_type n, const Value& v) {
  // Filled apart and swapped in: `v` may be one of the values it replaces.
  Row fresh;
  fresh.reserve(n);
  while (fresh.size_ < n) new (fresh.data_ + fresh.size_++) Value(v);
  swap(fresh);
}

Row::iterator Row::erase(const_iterator pos) {
  const auto i = static_cast<size_type>(pos - data_);
  for (size_type k = i; k + 1 < size_; ++k) data_[k] = std::move(data_[k + 1]);
  pop_back();
  return data_ + i;
}

void Row::swap(Row& o) noexcept {
  std::swap(data_, o.data_);
  std::swap(size_, o.size_);
  std::swap(capacity_, o.capacity_);
  std::swap(block_, o.block_);
}

void Row::outOfRange(size_type i) const {
  throw std::out_of_range("row has " + std::to_string(size_) + " values, no value " +
                          std::to_string(i));
}

bool operator==(const Row& a, const Row& b) {
  if (a.size_ != b.size_) return false;
  for (std::size_t i = 0; i < a.size_; ++i)
    if (!(a.data_[i] == b.data_[i])) return false;
  return true;
}

RowBlocks::RowBlocks(std::size_t blockBytes)
    : perBlock_(blockBytes > sizeof(detail::RowBlock) + sizeof(Value)
                    ? (blockBytes - sizeof(detail::RowBlock)) / sizeof(Value)
                    : 1) {}

RowBlocks::~RowBlocks() {
  if (block_) detail::RowBlock::unref(block_);
}

void RowBlocks::open(std::size_t values) {
  if (block_) detail::RowBlock::unref(block_);
  block_ = nullptr;
  block_ = detail::RowBlock::create(values);
}

Row RowBlocks::make(std::size_t width) {
  if (width == 0) return Row();
  // A row wider than a block gets an array of its own (a packet has at most 1024 fields).
  if (width > perBlock_) return Row(width);
  if (!block_ || block_->capacity - block_->used < width) open(perBlock_);
  Value* v = block_->values() + block_->used;
  for (std::size_t i = 0; i < width; ++i) new (v + i) Value();
  block_->used += width;
  block_->refs.fetch_add(1, std::memory_order_relaxed);
  return Row(v, static_cast<std::uint32_t>(width), block_);
}

Row RowBlocks::copy(const Row& r) {
  Row out = make(r.size());
  for (std::size_t i = 0; i < r.size(); ++i) out[i] = r[i];
  return out;
}

}  // namespace wire
