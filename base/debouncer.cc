#include "base/debouncer.h"

namespace base {

void Debouncer::call(const std::string& key, Duration delay, std::function<void()> fn) {
  Pending& p = pending_[key];
  p.fn = std::move(fn);
  p.timer = Timer::oneShot(delay, [this, key] { fire(key); });
}

void Debouncer::cancel(const std::string& key) {
  pending_.erase(key);
}

void Debouncer::cancelAll() {
  pending_.clear();
}

void Debouncer::flush(const std::string& key) {
  if (isPending(key)) fire(key);
}

void Debouncer::fire(const std::string& key) {
  auto it = pending_.find(key);
  if (it == pending_.end()) return;
  // Taken out first: fn may call this key again, or destroy the debouncer's owner.
  auto fn = std::move(it->second.fn);
  pending_.erase(it);
  if (fn) fn();
}

}  // namespace base
