/*
 * Holds the arithmetic of a job timer and its conversions to and from the saved JSON and the
 * backend row. Elapsed time is derived, not stored: the banked work plus, while running, the
 * stretch since startedAt, so the caller passes in the current time. Both readers throw on text
 * fields of the wrong kind, but the row reader is more forgiving about times and flags and fills
 * the gaps of a running or paused row.
 */
#include "app/services/timer/active_job_timer_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;
using base::JsonTypeError;

std::int64_t wholeMsBetween(const base::DateTime& from, const base::DateTime& to) {
  return to.difference(from).count() / 1000;  // toward zero
}

std::string twoDigits(std::int64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

// The % operator takes the sign of its left side, so the second step lifts a negative remainder:
// -1 with m = 60,000 gives 59,999. m must be positive.
std::int64_t nonNegativeMod(std::int64_t a, std::int64_t m) {
  return ((a % m) + m) % m;
}

Json utcIsoOrNull(const std::optional<base::DateTime>& t) {
  return t ? Json(t->toUtc().toIso8601String()) : Json(nullptr);
}

Json textOrNull(const std::optional<std::string>& t) {
  return t ? Json(*t) : Json(nullptr);
}

// A missing key and an explicit null both give a null pointer. Any other result points into `map`,
// so it holds only while `map` lives unchanged.
const Json* member(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> savedText(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw JsonTypeError(std::string("\"") + key + "\" is not text");
  return v->get<std::string>();
}

// A saved time: text that does not parse is no time; a value of another kind is unreadable.
std::optional<base::DateTime> savedTime(const Json& map, const char* key) {
  auto text = savedText(map, key);
  return text ? base::DateTime::tryParse(*text) : std::nullopt;
}

bool savedFlag(const Json& map, const char* key) {
  const Json* v = member(map, key);
  if (!v) return false;
  if (!v->is_boolean()) throw JsonTypeError(std::string("\"") + key + "\" is not a flag");
  return v->get<bool>();
}

// A backend date-time column read as text and parsed; anything unreadable is no time.
std::optional<base::DateTime> rowTime(const Json& row, const char* key) {
  const Json* v = member(row, key);
  if (!v || !v->is_string()) return std::nullopt;
  return base::DateTime::tryParse(v->get<std::string>());
}

}  // namespace

const ActiveJobTimerState& ActiveJobTimerState::idle() {
  static const ActiveJobTimerState kIdle;
  return kIdle;
}

// With 1,800,000 ms banked and startedAt 09:45, 10:00 gives 2,700,000. A `now` before startedAt
// lowers the result below the banked work. A running state without startedAt gives the banked work
// alone.
std::int64_t ActiveJobTimerState::elapsedMs(const base::DateTime& now) const {
  if (isRunning && startedAt) return accumulatedMs + wholeMsBetween(*startedAt, now);
  return accumulatedMs;
}

std::int64_t ActiveJobTimerState::breakElapsedMs(const base::DateTime& now) const {
  if (!isPaused || !pausedAt) return 0;
  return std::max<std::int64_t>(0, wholeMsBetween(*pausedAt, now));
}

std::string ActiveJobTimerState::formattedElapsed(const base::DateTime& now) const {
  const std::int64_t e = elapsedMs(now);
  // For 3,723,000 ms the hours are 1, the rest of the hour is 123,000 ms or 2 minutes, and the
  // rest of the minute is 3,000 ms or 3 seconds.
  const std::int64_t hours = e / 3'600'000;
  const std::int64_t minutes = nonNegativeMod(e, 3'600'000) / 60'000;
  const std::int64_t seconds = nonNegativeMod(e, 60'000) / 1'000;
  return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

std::string ActiveJobTimerState::deepLinkPath() const {
  if (!hasActiveJob()) return "/";
  std::vector<std::pair<const char*, std::string>> pairs = {{"clientID", clientId.value_or("")},
                                                            {"jobID", *localJobId}};
  // Trimming only decides whether the title is blank; the title goes in as stored, so " Fix "
  // becomes "%20Fix%20".
  if (jobTitle && !trimText(*jobTitle).empty()) pairs.emplace_back("jobTitle", *jobTitle);
  std::string query;
  for (const auto& [key, value] : pairs) {
    if (value.empty()) continue;
    if (!query.empty()) query += "&";
    query += std::string(key) + "=" + encodeUriComponent(value);
  }
  return query.empty() ? "/clientOskendelWithMaterials" : "/clientOskendelWithMaterials?" + query;
}

// An empty optional already means "keep", so emptying a field takes its own flag. clientId and
// sessionStartedAt have none and can only be replaced.
ActiveJobTimerState ActiveJobTimerState::copyWith(const Changes& c) const {
  ActiveJobTimerState next = *this;
  if (c.clientId) next.clientId = c.clientId;
  if (c.startedAt) next.startedAt = c.startedAt;
  if (c.clearStartedAt) next.startedAt.reset();
  if (c.sessionStartedAt) next.sessionStartedAt = c.sessionStartedAt;
  if (c.pausedAt) next.pausedAt = c.pausedAt;
  if (c.clearPausedAt) next.pausedAt.reset();
  if (c.pauseKind) next.pauseKind = c.pauseKind;
  if (c.clearPauseKind) next.pauseKind.reset();
  if (c.accumulatedMs) next.accumulatedMs = *c.accumulatedMs;
  if (c.isRunning) next.isRunning = *c.isRunning;
  if (c.isPaused) next.isPaused = *c.isPaused;
  return next;
}

std::string ActiveJobTimerState::toJsonText() const {
  // ordered_json keeps insertion order, so the order of these statements is the order of the text.
  // The keys must match those fromJson() reads.
  nlohmann::ordered_json saved;
  saved["localJobId"] = textOrNull(localJobId);
  saved["clientId"] = textOrNull(clientId);
  saved["jobTitle"] = textOrNull(jobTitle);
  saved["sessionId"] = textOrNull(sessionId);
  // Instants, so a zone or daylight-saving change leaves them where they were.
  saved["startedAt"] = utcIsoOrNull(startedAt);
  saved["sessionStartedAt"] = utcIsoOrNull(sessionStartedAt);
  saved["pausedAt"] = utcIsoOrNull(pausedAt);
  saved["pauseKind"] = textOrNull(pauseKind);
  saved["accumulatedMs"] = accumulatedMs;
  saved["isRunning"] = isRunning;
  saved["isPaused"] = isPaused;
  return saved.dump();
}

base::Json ActiveJobTimerState::toJson() const {
  return Json::parse(toJsonText());
}

ActiveJobTimerState ActiveJobTimerState::fromJson(const base::Json& map) {
  if (!map.is_object()) throw JsonTypeError("the saved timer is not an object");
  ActiveJobTimerState s;
  s.localJobId = savedText(map, "localJobId");
  s.clientId = savedText(map, "clientId");
  s.jobTitle = savedText(map, "jobTitle");
  s.sessionId = savedText(map, "sessionId");
  s.pauseKind = savedText(map, "pauseKind");
  s.startedAt = savedTime(map, "startedAt");
  s.pausedAt = savedTime(map, "pausedAt");
  // Falls back only when the key is missing or null; text that does not parse leaves no session
  // start. startedAt must be read before this.
  s.sessionStartedAt =
      member(map, "sessionStartedAt") ? savedTime(map, "sessionStartedAt") : s.startedAt;
  if (const Json* ms = member(map, "accumulatedMs")) {
    if (!ms->is_number_integer()) throw JsonTypeError("\"accumulatedMs\" is not an integer");
    s.accumulatedMs = ms->get<std::int64_t>();
  }
  s.isRunning = savedFlag(map, "isRunning");
  s.isPaused = savedFlag(map, "isPaused");
  return s;
}

// The pause kind has no column, so a state read back from a row lacks it.
base::Json ActiveJobTimerState::toBackendRow(const std::string& userId,
                                             const std::optional<std::string>& organizationId,
                                             const base::DateTime& stamp) const {
  return Json{{"user_id", userId},
              {"organization_id", textOrNull(organizationId)},
              {"local_job_id", textOrNull(localJobId)},
              {"client_id", textOrNull(clientId)},
              {"job_title", textOrNull(jobTitle)},
              {"session_id", textOrNull(sessionId)},
              {"started_at", utcIsoOrNull(startedAt)},
              {"session_started_at", utcIsoOrNull(sessionStartedAt)},
              {"paused_at", utcIsoOrNull(pausedAt)},
              {"accumulated_ms", accumulatedMs},
              {"is_running", isRunning},
              {"is_paused", isPaused},
              {"updated_at", stamp.toUtc().toIso8601String()}};
}

ActiveJobTimerState ActiveJobTimerState::fromBackendRow(const base::Json& row,
                                                        const base::DateTime& now) {
  if (!row.is_object()) throw JsonTypeError("the timer row is not an object");
  ActiveJobTimerState s;
  // An id of only spaces trims to nothing, and hasActiveJob() is then false.
  if (auto job = savedText(row, "local_job_id")) s.localJobId = trimText(*job);
  s.clientId = savedText(row, "client_id");
  s.jobTitle = savedText(row, "job_title");
  s.sessionId = savedText(row, "session_id");
  // Only the boolean true counts; text or a number reads as false without throwing. contains()
  // comes first because [] on a const object needs the key to exist.
  s.isRunning = row.contains("is_running") && row["is_running"] == true;
  s.isPaused = row.contains("is_paused") && row["is_paused"] == true;
  if (const Json* ms = member(row, "accumulated_ms")) {
    if (!ms->is_number()) throw JsonTypeError("\"accumulated_ms\" is not a number");
    s.accumulatedMs = ms->is_number_float()
                          ? static_cast<std::int64_t>(std::trunc(ms->get<double>()))
                          : ms->get<std::int64_t>();
  }
  const auto started = rowTime(row, "started_at");
  // Only a running row gets startedAt. Without a readable start the stretch begins at `now`, so it
  // adds nothing yet.
  if (s.isRunning) s.startedAt = started ? *started : now;
  s.sessionStartedAt = rowTime(row, "session_started_at");
  // Uses the row's own start even when the timer is not running, and never `now`.
  if (!s.sessionStartedAt) s.sessionStartedAt = started;
  if (s.isPaused) {
    // The pause's own time comes first, then the row's last change, then `now`, which makes the
    // break 0 so far.
    s.pausedAt = rowTime(row, "paused_at");
    if (!s.pausedAt) s.pausedAt = rowTime(row, "updated_at");
    if (!s.pausedAt) s.pausedAt = now;
  }
  return s;
}

std::optional<std::int64_t> JobSessionDurations::elapsedSecs(
    const std::optional<base::DateTime>& start, const std::optional<base::DateTime>& end,
    bool open) {
  if (!start) return std::nullopt;
  // An open session ignores `end`.
  const std::optional<base::DateTime> until = open ? base::DateTime::now() : end;
  if (!until) return std::nullopt;
  const std::int64_t secs = until->difference(*start).count() / 1'000'000;
  // 604,800 is 7 x 24 x 3,600, so a session of eight days gives that. An end before the start
  // gives 0, whereas a missing time gives no value at all.
  return std::clamp<std::int64_t>(secs, 0, 604'800);
}

}  // namespace app
