// A time of day as the backend's "time" columns hold it; the date part of `time` carries no
// meaning.
#pragma once

#include <optional>
#include <string>

#include "base/time.h"

namespace app {

class PostgresTime {
 public:
  explicit PostgresTime(std::optional<base::DateTime> time = std::nullopt) : time_(time) {}

  // "14:30:00" (with optional fraction or zone) on today's local date; a text that does not parse
  // gives an empty time, never an error.
  static PostgresTime tryParse(const std::string& text);

  const std::optional<base::DateTime>& time() const { return time_; }
  // The time of day with its fraction ("14:30:00.000"), or null for an empty time.
  std::optional<std::string> toIso8601String() const;
  std::string toString() const { return toIso8601String().value_or(""); }

  bool operator==(const PostgresTime& o) const { return time_ == o.time_; }

 private:
  std::optional<base::DateTime> time_;
};

}  // namespace app
