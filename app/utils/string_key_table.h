// Text keys to values by open addressing over one block of key text: a lookup touches one slot
// and one key rather than a chain of separately allocated nodes, and adding a key allocates only
// when the block or the slots grow. Keys are never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

template <typename Value>
class StringKeyTable {
 public:
  // `expected` keys of about `keyBytes` in all: the block of key text then grows without copies.
  explicit StringKeyTable(std::size_t expected = 0, std::size_t keyBytes = 0) {
    std::size_t size = 16;
    while (size * 3 < expected * 4) size *= 2;
    slots_.resize(size);
    text_.reserve(keyBytes);
  }

  // The key's value, and whether the key is new (its value then `initial`).
  std::pair<Value&, bool> emplace(std::string_view key, Value initial = Value{}) {
    const std::uint64_t hash = hashOf(key);
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.hash == 0) {
        if ((used_ + 1) * 4 > slots_.size() * 3) {
          grow();
          return emplace(key, std::move(initial));
        }
        ++used_;
        s = {hash, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(key.size()),
             std::move(initial)};
        text_.append(key);
        return {s.value, true};
      }
      if (s.hash == hash && keyAt(s) == key) return {s.value, false};
    }
  }

  Value& operator[](std::string_view key) { return emplace(key).first; }

  const Value* find(std::string_view key) const {
    const std::uint64_t hash = hashOf(key);
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.hash == 0) return nullptr;
      if (s.hash == hash && keyAt(s) == key) return &s.value;
    }
  }

  std::size_t size() const { return used_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0: empty
    std::uint32_t offset = 0, length = 0;
    Value value{};
  };

  static std::uint64_t hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key) | 1;
  }
  std::string_view keyAt(const Slot& s) const {
    return std::string_view(text_).substr(s.offset, s.length);
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (Slot& s : old) {
      if (s.hash == 0) continue;
      std::size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].hash != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::string text_;
  std::size_t used_ = 0;
};

}  // namespace app
