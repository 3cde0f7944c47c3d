/*
 * Numbers an organization's jobs: it reads and saves the prefix, padding and next number, suggests
 * the next free id and raises the stored number once an id has been used. A suggestion takes fresh
 * settings, scans local and cloud ids for the highest sequence under the prefix, then probes
 * upwards until an id is not known to be taken. Settings are cached for one organization at a
 * time, and the cache is replaced by reads and saves and raised by recordAllocatedJobId. Reads and
 * scans log their failures and carry on with defaults or partial knowledge, while saveSettings
 * returns a message for the user.
 */
#include "app/services/jobs/job_id_service.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "base/debug_log.h"

namespace app {

namespace {

const char* const kTag = "JobIdService";
// Upper limit of the padding, applied when settings are read, saved and formatted.
constexpr int kMaxPad = 12;
// Bounds the search of suggestNextJobId, since each probe may query both the local database and
// the backend.
constexpr int kMaxProbes = 500;

bool hasValue(const base::Json& row, const char* column) {
  return row.contains(column) && !row[column].is_null();
}

// Any numeric value, truncated; anything else is a column of the wrong kind.
std::int64_t truncatedNumber(const base::Json& v, const char* column) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    // Truncation is towards zero: 3.7 gives 3 and -3.7 gives -3.
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d)) throw std::invalid_argument(std::string(column) + " is not finite");
    // Converting a double outside the 64-bit range is undefined, so values near the limits, about
    // 9.22e18, are clamped before the cast.
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  throw std::invalid_argument(std::string(column) + " is not a number");
}

bool signedIn(const SyncContext& ctx) {
  return JobIdResolver::currentUserId(ctx).has_value();
}

// A blank organization counts as none, so no query is ever filtered by an empty id.
std::optional<std::string> organizationOf(const SyncContext& ctx) {
  if (!ctx.organizationId || trimmed(*ctx.organizationId).empty()) return std::nullopt;
  return trimmed(*ctx.organizationId);
}

// The context, or none with the failure logged under `message`.
base::Future<std::optional<SyncContext>> reachable(const JobIdService::ContextSource& source,
                                                   const char* message) {
  try {
    co_return co_await source();
  } catch (...) {
    AppLogger::warn(kTag, message, base::describeError(std::current_exception()));
    co_return std::nullopt;
  }
}

// Characters of UTF-8 text: every byte that does not continue a character.
std::size_t characterCount(const std::string& text) {
  // Continuation bytes have the form 10xxxxxx. "é" is the bytes C3 A9; A9 masked with C0 is 80 and
  // is skipped, so it counts as one character.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// ASCII letters and digits, underscore and hyphen; whatever the process's locale says.
bool isPrefixCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

JobIdService& JobIdService::instance() {
  // Shares the resolver's context source, so both classes work on the same organization.
  static JobIdService service(&JobIdResolver::appContext,
                              [] { return AuthService::instance().canManageOrganization(); });
  return service;
}

JobIdService::JobIdService(ContextSource context, std::function<bool()> canManageOrganization)
    : context_(std::move(context)), canManageOrganization_(std::move(canManageOrganization)) {}

std::string JobIdService::format(const JobIdSettings& settings, std::int64_t sequence) {
  // Prefix "WO" with padding 3 gives WO007 for 7 and WO1234 for 1234: padding never cuts digits. A
  // sequence below 1 is written as 1.
  const int pad = std::clamp(settings.padLength, 1, kMaxPad);
  std::string digits = std::to_string(std::max<std::int64_t>(sequence, 1));
  if (digits.size() < static_cast<std::size_t>(pad))
    digits.insert(0, static_cast<std::size_t>(pad) - digits.size(), '0');
  return trimmed(settings.prefix) + digits;
}

std::optional<std::int64_t> JobIdService::parseSequence(const std::string& jobId,
                                                        const std::string& prefix) {
  const std::string p = trimmed(prefix);
  const std::string id = trimmed(jobId);
  // The length test demands at least one character after the prefix and keeps id[i] in range
  // below. With prefix "JOB", "job012" gives 12, while "JOB" and "JOB12A" give none.
  if (p.empty() || id.size() <= p.size()) return std::nullopt;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(id[i])) !=
        std::toupper(static_cast<unsigned char>(p[i])))
      return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = p.size(); i < id.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, as signed overflow is undefined. After 922337203685477580 a 7 is
    // still accepted, giving the largest value, but an 8 is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A missing, null, blank or too small value keeps that field's default. A value of the wrong kind
// throws instead, and getSettings then drops the whole row for the defaults.
JobIdSettings JobIdService::_settingsFromRow(const base::Json& row) {
  JobIdSettings s;
  if (hasValue(row, "job_id_prefix")) {
    if (!row["job_id_prefix"].is_string()) throw std::invalid_argument("job_id_prefix is not text");
    const std::string prefix = trimmed(row["job_id_prefix"].get<std::string>());
    if (!prefix.empty()) s.prefix = prefix;
  }
  if (hasValue(row, "job_id_pad_length")) {
    const std::int64_t pad = truncatedNumber(row["job_id_pad_length"], "job_id_pad_length");
    // The cap is applied in 64 bits, before the narrowing to int: 40 becomes 12, and a huge number
    // cannot wrap.
    if (pad >= 1) s.padLength = static_cast<int>(std::min<std::int64_t>(pad, kMaxPad));
  }
  if (hasValue(row, "job_id_next_number")) {
    const std::int64_t next = truncatedNumber(row["job_id_next_number"], "job_id_next_number");
    if (next >= 1) s.nextNumber = next;
  }
  return s;
}

base::Future<JobIdSettings> JobIdService::getSettings(bool refresh) {
  // The context is resolved even when the cache could answer, because the cache is valid only for
  // the organization in force now.
  auto reached = co_await reachable(context_, "Failed to load job ID settings");
  if (!reached) co_return JobIdSettings{};
  SyncContext& ctx = *reached;
  const auto org = organizationOf(ctx);
  if (!org) co_return JobIdSettings{};
  if (cache_ && cache_->organizationId == *org && !refresh) co_return cache_->settings;
  JobIdSettings settings;
  try {
    base::Json rows =
        co_await ctx.client->from("organizations").select("*").eq("id", *org).limit(1).list();
    // No visible organization row leaves the defaults.
    if (!rows.empty()) settings = _settingsFromRow(rows.front());
  } catch (...) {
    AppLogger::warn(kTag, "Failed to load job ID settings",
                    base::describeError(std::current_exception()));
    settings = JobIdSettings{};
  }
  // The defaults of a failed read are stored as well, so calls without refresh get them until a
  // refresh or a save replaces them.
  cache_ = Cached{*org, settings};
  co_return settings;
}

namespace {

base::Future<std::vector<std::string>> localJobIdsOf(SyncContext ctx) {
  std::vector<std::string> ids;
  // A coroutine cannot await inside a catch handler, so this flag carries the failure out to the
  // second query.
  bool scanned = false;
  try {
    for (const auto& row :
         co_await ctx.db->rawQuery("SELECT COALESCE(job_id, job_Id) AS business_id FROM local_jobs "
                                   "WHERE COALESCE(job_id, job_Id) IS NOT NULL"))
      ids.push_back(textOf(row["business_id"]));
    scanned = true;
  } catch (...) {
    // An older table without job_Id: the one spelling alone.
  }
  if (!scanned) {
    try {
      for (const auto& row : co_await ctx.db->rawQuery(
               "SELECT job_id AS business_id FROM local_jobs WHERE job_id IS NOT NULL"))
        ids.push_back(textOf(row["business_id"]));
    } catch (...) {
      AppLogger::warn(kTag, "Local job ID scan failed",
                      base::describeError(std::current_exception()));
    }
  }
  // The ids are returned as stored; localJobIds trims them, and parseSequence trims for itself.
  co_return ids;
}

}  // namespace

base::Future<std::vector<std::string>> JobIdService::localJobIds() {
  auto reached = co_await reachable(context_, "Local job ID scan failed");
  if (!reached) co_return std::vector<std::string>{};
  auto ids = co_await localJobIdsOf(*reached);
  for (auto& id : ids) id = trimmed(id);
  co_return ids;
}

// Gives 0 when no id matches the prefix, which makes the first suggestion follow the settings
// alone.
base::Future<std::int64_t> JobIdService::_highestMatchingSequence(std::string prefix) {
  auto reached = co_await reachable(context_, "Local job ID scan failed");
  if (!reached) co_return 0;
  SyncContext& ctx = *reached;
  std::int64_t highest = 0;
  auto keep = [&](const std::string& id) {
    if (auto n = parseSequence(id, prefix)) highest = std::max(highest, *n);
  };
  for (const auto& id : co_await localJobIdsOf(ctx)) keep(id);
  const auto org = organizationOf(ctx);
  // Signed out or without an organization, the local ids alone decide.
  if (!org || !signedIn(ctx)) co_return highest;
  // The order by id gives the pages a fixed sequence, so rows are not repeated or skipped between
  // them. If the query fails, the local maximum stands.
  try {
    // Every id of the organization, in pages past the server's row cap.
    base::Json rows = co_await ctx.client->from("jobs")
                          .select("job_id")
                          .eq("organization_id", *org)
                          .order("id", true)
                          .listAll();
    for (const auto& row : rows)
      if (row.contains("job_id") && row["job_id"].is_string())
        keep(row["job_id"].get<std::string>());
  } catch (...) {
    AppLogger::warn(kTag, "Cloud job ID scan failed",
                    base::describeError(std::current_exception()));
  }
  co_return highest;
}

// False means not known to be taken: a blank id, an unreachable database and a failed cloud check
// give it too.
base::Future<bool> JobIdService::isJobIdTaken(std::string jobId) {
  const std::string id = trimmed(jobId);
  if (id.empty()) co_return false;
  auto reached = co_await reachable(context_, "Local uniqueness check skipped");
  if (!reached) co_return false;
  SyncContext& ctx = *reached;
  // Empty means that the first query failed, which is different from false, where it ran and found
  // nothing. Only the former calls for the second query.
  std::optional<bool> local;
  try {
    local = !(co_await ctx.db->rawQuery(
                  "SELECT 1 FROM local_jobs WHERE job_id = ? OR job_Id = ? LIMIT 1", {id, id}))
                 .empty();
  } catch (...) {
    // An older table without job_Id: the one spelling alone.
  }
  if (!local) {
    try {
      local =
          !(co_await ctx.db->rawQuery("SELECT 1 FROM local_jobs WHERE job_id = ? LIMIT 1", {id}))
               .empty();
    } catch (...) {
      AppLogger::warn(kTag, "Local uniqueness check skipped",
                      base::describeError(std::current_exception()));
    }
  }
  // A local hit settles the answer without the network. If both local queries failed, the cloud is
  // still asked.
  if (local.value_or(false)) co_return true;
  const auto org = organizationOf(ctx);
  if (!org || !signedIn(ctx)) co_return false;
  try {
    base::Json rows = co_await ctx.client->from("jobs")
                          .select("id")
                          .eq("organization_id", *org)
                          .eq("job_id", id)
                          .limit(1)
                          .list();
    co_return !rows.empty();
  } catch (...) {
    AppLogger::warn(kTag, "Cloud uniqueness check skipped",
                    base::describeError(std::current_exception()));
    co_return false;
  }
}

base::Future<std::string> JobIdService::suggestNextJobId() {
  // Refreshed, because another device may have raised the number since it was cached.
  const JobIdSettings settings = co_await getSettings(true);
  const std::int64_t highest = co_await _highestMatchingSequence(settings.prefix);
  // nextNumber is the number to hand out, so one is taken off to compare it with the highest in
  // use. Highest 11 and next 5 suggest 12; highest 3 and next 50 suggest 50.
  const std::int64_t base = std::max(highest, settings.nextNumber - 1);
  std::string candidate = format(settings, base + 1);
  // The scan may have missed ids, for instance when its cloud part failed, so each candidate is
  // checked by itself. After 500 taken ones the next candidate is returned unchecked.
  for (int probe = 1; probe <= kMaxProbes && (co_await isJobIdTaken(candidate)); ++probe)
    candidate = format(settings, base + 1 + probe);
  co_return candidate;
}

base::Future<void> JobIdService::recordAllocatedJobId(std::string jobId) {
  const JobIdSettings settings = co_await getSettings(false);
  const auto sequence = parseSequence(jobId, settings.prefix);
  // An id of another prefix or form does not affect the numbering, and the largest sequence has no
  // successor to store.
  if (!sequence || *sequence == std::numeric_limits<std::int64_t>::max()) co_return;
  const std::int64_t next = *sequence + 1;
  // With next number 51, recording JOB050 changes nothing and needs no request.
  if (settings.nextNumber >= next) co_return;
  auto reached = co_await reachable(context_, "Could not bump job_id_next_number");
  if (!reached) co_return;
  const auto org = organizationOf(*reached);
  SyncContext& ctx = *reached;
  if (!org) co_return;
  try {
    // The backend keeps the larger of its number and ours, so racing saves never lower it.
    base::Json raised = co_await ctx.client->rpc(
        "raise_job_id_next_number", {{"p_organization_id", *org}, {"p_next_number", next}});
    // The reply may exceed our number when another device was ahead; a reply that is not a number
    // counts as ours.
    const std::int64_t stored = raised.is_number() ? truncatedNumber(raised, "raised") : next;
    // Checked again after the awaits, during which another call may have cached a different
    // organization.
    if (cache_ && cache_->organizationId == *org)
      cache_->settings = cache_->settings.copyWith(std::max(stored, next));
  } catch (...) {
    AppLogger::warn(kTag, "Could not bump job_id_next_number",
                    base::describeError(std::current_exception()));
  }
}

base::Future<std::optional<std::string>> JobIdService::saveSettings(JobIdSettings settings) {
  // Permission is checked before anything is loaded, and an unset callback counts as no
  // permission. The backend applies its own rule to the update below.
  if (!canManageOrganization_ || !canManageOrganization_())
    co_return std::string("Only admins can change job ID settings.");
  std::optional<SyncContext> reached;
  std::exception_ptr unreachable;
  try {
    reached = co_await context_();
  } catch (...) {
    unreachable = std::current_exception();
  }
  if (unreachable) {
    AppLogger::error(kTag, "Failed to save job ID settings", unreachable);
    co_return "Could not save job ID settings: " + base::describeError(unreachable);
  }
  SyncContext& ctx = *reached;
  const auto org = organizationOf(ctx);
  if (!org) co_return std::string("No organization found.");
  const std::string prefix = trimmed(settings.prefix);
  if (prefix.empty()) co_return std::string("Prefix cannot be empty.");
  // Length is judged before the character set, in characters and not bytes: fifteen "é" take 30
  // bytes but pass here, and are then refused by the check below.
  if (characterCount(prefix) > 20) co_return std::string("Prefix must be 20 characters or fewer.");
  for (char c : prefix)
    if (!isPrefixCharacter(c))
      co_return std::string("Prefix may only use letters, numbers, underscore, or hyphen.");
  // Padding and number are adjusted, not refused: padding 0 becomes 1, 40 becomes 12, and a next
  // number of -3 becomes 1.
  const JobIdSettings saved{prefix, std::clamp(settings.padLength, 1, kMaxPad),
                            std::max<std::int64_t>(settings.nextNumber, 1)};
  try {
    // Selecting the id makes the update return the rows it changed, which is how an update that
    // matched nothing is noticed.
    base::Json rows = co_await ctx.client->from("organizations")
                          .update({{"job_id_prefix", saved.prefix},
                                   {"job_id_pad_length", saved.padLength},
                                   {"job_id_next_number", saved.nextNumber},
                                   {"updated_at", nowUtcIso()}})
                          .eq("id", *org)
                          .select("id")
                          .list();
    // The row's policies let only owners and admins change it; for anyone else nothing changes.
    if (rows.empty()) throw std::runtime_error("the organization was not updated");
  } catch (...) {
    const auto e = std::current_exception();
    AppLogger::error(kTag, "Failed to save job ID settings", e);
    co_return "Could not save job ID settings: " + base::describeError(e);
  }
  // Cached only after the backend accepted the change, so a failed save leaves the previous
  // settings in force.
  cache_ = Cached{*org, saved};
  co_return std::nullopt;
}

}  // namespace app
