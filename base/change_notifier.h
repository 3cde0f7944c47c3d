// Listener lists with the copy rule: a notification walks a snapshot of the listeners, so listeners
// added meanwhile wait for the next one; a listener removed meanwhile is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace base {

class Listenable {
 public:
  using ListenerId = std::uint64_t;
  virtual ~Listenable() = default;
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

class ChangeNotifier : public Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  ~ChangeNotifier() override;

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const { return !entries_.empty(); }
  void notifyListeners();

 private:
  struct Entry {
    ListenerId id;
    std::function<void()> fn;
    bool removed = false;
  };
  ListenerId nextId_ = 1;
  std::vector<std::shared_ptr<Entry>> entries_;
};

template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial) : value_(std::move(initial)) {}
  const T& value() const { return value_; }
  // Notifies only when the value changes.
  void setValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// Notifies whenever any of its sources does. The sources must outlive it.
class MergedListenable : public ChangeNotifier {
 public:
  explicit MergedListenable(std::vector<Listenable*> sources);
  ~MergedListenable() override;

 private:
  std::vector<std::pair<Listenable*, ListenerId>> subscriptions_;
};

}  // namespace base
