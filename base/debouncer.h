// Keyed debouncing on base::Timer: each key runs its latest call once calls have paused.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "base/clock.h"

namespace base {

class Debouncer {
 public:
  Debouncer() = default;
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Runs fn after delay unless the same key is called again first; the later call replaces the
  // earlier one and starts the wait again. Other keys run on their own.
  void call(const std::string& key, Duration delay, std::function<void()> fn);
  // Drops the waiting call of key (or of every key).
  void cancel(const std::string& key);
  void cancelAll();
  // Runs the waiting call of key now instead of later.
  void flush(const std::string& key);
  bool isPending(const std::string& key) const { return pending_.count(key) != 0; }

 private:
  struct Pending {
    Timer timer;
    std::function<void()> fn;
  };
  void fire(const std::string& key);
  std::unordered_map<std::string, Pending> pending_;
};

}  // namespace base
