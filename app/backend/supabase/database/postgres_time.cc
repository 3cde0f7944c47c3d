/*
 * Borrows today's local date to parse a bare time of day, and writes back only what follows the
 * "T".
 */
#include "app/backend/supabase/database/postgres_time.h"

namespace app {

PostgresTime PostgresTime::tryParse(const std::string& text) {
  const std::string today = base::DateTime::now().toLocal().toIso8601String().substr(0, 10);
  auto parsed = base::DateTime::tryParse(today + "T" + text);
  if (!parsed) return PostgresTime();
  // Text with a zone is shifted to local time, so its hour may change.
  return PostgresTime(parsed->toLocal());
}

std::optional<std::string> PostgresTime::toIso8601String() const {
  if (!time_) return std::nullopt;
  const std::string iso = time_->toIso8601String();
  const auto t = iso.find('T');
  return t == std::string::npos ? iso : iso.substr(t + 1);
}

}  // namespace app
