// A byte string of fixed capacity with an explicit length, the value type
// that every text operation of the program takes and returns. Assigning a
// longer value keeps the first characters, so no result can outgrow it.
// Bytes are bytes: NUL and codes above 127 are kept as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace norvel {

// The most characters one length byte counts: the longest short string,
// and so the longest line the program keeps (a longer one keeps its first).
constexpr std::size_t kLineMax = UINT8_MAX;

template <std::size_t Capacity>
class BasicShortString {
  static_assert(Capacity >= 1 && Capacity <= kLineMax, "length must fit one byte");

 public:
  static constexpr std::size_t kCapacity = Capacity;
  // The length byte followed by the character positions, as stored on disk.
  static constexpr std::size_t kStorageSize = Capacity + 1;
  using Storage = std::array<std::uint8_t, kStorageSize>;

  BasicShortString() { bytes_[0] = 0; }
  BasicShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
  BasicShortString(const char* text) { Assign(std::string_view(text)); }  // NOLINT
  BasicShortString(const std::string& text) { Assign(text); }             // NOLINT
  template <std::size_t Other>
  BasicShortString(const BasicShortString<Other>& other) {  // NOLINT
    Assign(other.view());
  }

  BasicShortString(const BasicShortString& other) { CopyFrom(other); }
  BasicShortString& operator=(const BasicShortString& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // A string of one character.
  static BasicShortString Char(std::uint8_t c) {
    BasicShortString s;
    s.bytes_[0] = 1;
    s.bytes_[1] = c;
    return s;
  }

  void Assign(std::string_view text) {
    std::size_t n = text.size() < Capacity ? text.size() : Capacity;
    if (n > 0) std::memcpy(bytes_.data() + 1, text.data(), n);
    bytes_[0] = static_cast<std::uint8_t>(n);
  }

  std::size_t size() const { return bytes_[0]; }
  bool empty() const { return bytes_[0] == 0; }
  bool full() const { return bytes_[0] == Capacity; }

  // Positions are 1-based, as everywhere in the toolkit, and not checked:
  // the callers have the length in hand.
  std::uint8_t at_position(std::size_t pos) const { return bytes_[pos]; }
  void set_at_position(std::size_t pos, std::uint8_t c) { bytes_[pos] = c; }
  std::uint8_t front() const { return bytes_[1]; }
  std::uint8_t back() const { return bytes_[bytes_[0]]; }

  const char* data() const { return reinterpret_cast<const char*>(bytes_.data() + 1); }
  char* data() { return reinterpret_cast<char*>(bytes_.data() + 1); }
  std::string_view view() const { return std::string_view(data(), size()); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  // Appends what fits; returns false when something had to be dropped.
  bool Append(std::string_view text) {
    std::size_t room = Capacity - size();
    std::size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memcpy(bytes_.data() + 1 + size(), text.data(), n);
    bytes_[0] = static_cast<std::uint8_t>(size() + n);
    return n == text.size();
  }
  bool Push(std::uint8_t c) {
    if (full()) return false;
    bytes_[size() + 1] = c;
    bytes_[0] = static_cast<std::uint8_t>(size() + 1);
    return true;
  }
  void Clear() { bytes_[0] = 0; }

  // The stored form: length byte, the characters, zeros beyond the length.
  Storage ToStorage() const {
    Storage out{};
    std::memcpy(out.data(), bytes_.data(), size() + 1);
    return out;
  }
  // Loads a stored form as it stands; a length byte above the capacity
  // is cut to the capacity, so nothing beyond the positions is ever read.
  static BasicShortString FromStorage(const std::uint8_t* storage) {
    BasicShortString s;
    std::size_t n = storage[0] < Capacity ? storage[0] : Capacity;
    std::memcpy(s.bytes_.data() + 1, storage + 1, n);
    s.bytes_[0] = static_cast<std::uint8_t>(n);
    return s;
  }

  friend bool operator==(const BasicShortString& a, const BasicShortString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const BasicShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const BasicShortString& a, const char* b) {
    return a.view() == std::string_view(b);
  }

 private:
  void CopyFrom(const BasicShortString& other) {
    std::memcpy(bytes_.data(), other.bytes_.data(), other.size() + 1);
  }

  Storage bytes_;
};

using ShortString = BasicShortString<kLineMax>;

}  // namespace norvel
