/*
 * Keeps recent log entries in a bounded in-memory ring, appends them to a local file and uploads
 * warnings and errors through the backend. Every entry passes through record, which masks and
 * stores it and tells the listeners; log then queues warnings and errors. A flush takes the whole
 * queue, resolves the user and organization once, inserts one row per entry, reports errors to
 * GitHub and puts failed entries back at the front. Flushes start from an error, a sign-in or the
 * periodic timer that init starts. If init runs before setBackend, the device id is fetched during
 * the first upload instead.
 */
#include "app/services/foundation/app_logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/services/foundation/app_state.h"
#include "app/services/foundation/log_redaction.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/device/device_info.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

// Returned by reference so that shared can fill the slot and resetInstanceForTesting can replace
// its content.
std::shared_ptr<AppLogger>& instanceSlot() {
  // Never destroyed: the logger lives until the process ends.
  static auto* slot = new std::shared_ptr<AppLogger>();
  return *slot;
}

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Local time to the whole second, without a zone offset; uploaded rows carry UTC instead.
std::string localSecondStamp(const base::DateTime& t) {
  base::DateTime l = t.toLocal();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", l.year(), l.month(), l.day(),
                l.hour(), l.minute(), l.second());
  return buf;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative char values, which the
  // bytes of non-ASCII text can be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

base::Json textOrNull(const std::optional<std::string>& v) {
  return v ? base::Json(*v) : base::Json(nullptr);
}

// Only a missing value takes the fallback; an empty string is returned as it is.
std::string orText(const std::optional<std::string>& v, const char* fallback) {
  return v ? *v : fallback;
}

// A JSON member as text: strings as they are, other values in their JSON form, null as none.
std::optional<std::string> memberText(const base::Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

std::string_view logLevelLabel(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warn:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
    case LogLevel::stub:
      return "STUB";
  }
  // Reached only by a value outside the enumerators above, which then reads as INFO.
  return "INFO";
}

std::string logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "LogLevel.debug";
    case LogLevel::info:
      return "LogLevel.info";
    case LogLevel::warn:
      return "LogLevel.warn";
    case LogLevel::error:
      return "LogLevel.error";
    case LogLevel::stub:
      return "LogLevel.stub";
  }
  return "LogLevel.info";
}

// The stack trace is left out, so the lines record writes to the file never show it; uploaded rows
// carry it in stack_trace.
std::string LogEntry::toString() const {
  std::string line = "[" + localSecondStamp(timestamp) + "] " + std::string(logLevelLabel(level)) +
                     " [" + tag + "] " + message;
  if (errorDetail) line += "\n  Error: " + *errorDetail;
  return line;
}

// Takes the first key whose text is not blank after trimming, else a non-empty email. With
// full_name "  " and name " Sam ", the result is "Sam".
std::optional<std::string> displayNameFromMetadata(const base::Json& metadata,
                                                   const std::optional<std::string>& email) {
  for (const char* key : {"full_name", "name", "display_name"}) {
    auto v = base::json::field<std::string>(metadata, key);
    if (!v.ok()) continue;
    std::string t = trimText(*v.value);
    if (!t.empty()) return t;
  }
  if (email && !email->empty()) return email;
  return std::nullopt;
}

// Recognises the error by code or by wording. The patterns must be lower case because the text is
// lowered before the search. "Column x does not exist" matches through the last pair.
// flushRemoteBody retries with fewer columns on a match, so a pattern that is too broad would drop
// columns for unrelated errors.
bool isUnknownColumnError(std::string_view text) {
  std::string t = lower(text);
  auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
  return has("pgrst204") || has("42703") || (has("could not find") && has("column")) ||
         (has("column") && has("does not exist"));
}

AppLogger::AppLogger() = default;

AppLogger::~AppLogger() {
  closeSink();
}

std::shared_ptr<AppLogger> AppLogger::shared() {
  auto& slot = instanceSlot();
  // The logger needs a shared_ptr owner, because setBackend calls weak_from_this, and init and the
  // flush coroutines call shared_from_this.
  if (!slot) slot = std::make_shared<AppLogger>();
  return slot;
}

// The reference does not own the logger and is meant for immediate use; code that must hold on to
// it, such as runChecklistSmokeTest, takes shared() instead.
AppLogger& AppLogger::instance() {
  return *shared();
}

void AppLogger::resetInstanceForTesting() {
  instanceSlot() = std::make_shared<AppLogger>();
}

void AppLogger::info(std::string_view tag, std::string_view message) {
  instance().log(LogLevel::info, tag, message, std::nullopt, std::nullopt);
}

void AppLogger::warn(std::string_view tag, std::string_view message, std::optional<std::string> err,
                     std::optional<std::string> stack) {
  instance().log(LogLevel::warn, tag, message, std::move(err), std::move(stack));
}

void AppLogger::error(std::string_view tag, std::string_view message, std::string_view error,
                      std::optional<std::string> stack) {
  instance().log(LogLevel::error, tag, message, std::string(error), std::move(stack));
}

void AppLogger::error(std::string_view tag, std::string_view message, std::exception_ptr error,
                      std::optional<std::string> stack) {
  instance().log(LogLevel::error, tag, message, base::describeError(error), std::move(stack));
}

void AppLogger::setBackend(std::shared_ptr<LogBackend> backend) {
  // Cancelled first so that sign-ins on the old backend stop triggering flushes. A null backend is
  // accepted: entries are still recorded and queued, but currentUser then reports nobody.
  signInSubscription_.cancel();
  backend_ = std::move(backend);
  if (!backend_) return;
  // A strong reference in the callback could keep the logger alive through the backend and
  // subscription that it owns itself.
  std::weak_ptr<AppLogger> weak = weak_from_this();
  signInSubscription_ = backend_->onSignedIn([weak] {
    if (auto self = weak.lock()) base::unawaited(self->flushRemote());
  });
}

// Common path of every entry: mask, stamp, keep in the ring, write to the file, notify. It does
// not touch the upload queue; that is left to log.
LogEntryPtr AppLogger::record(LogLevel level, std::string_view tag, std::string_view message,
                              std::optional<std::string> errorDetail,
                              std::optional<std::string> stackTrace) {
  // Secrets are masked before the entry is kept anywhere, so neither the file, the viewers nor an
  // upload ever holds them.
  auto entry = std::make_shared<LogEntry>();
  entry->level = level;
  entry->tag = std::string(tag);
  entry->message = redactLogText(message);
  if (errorDetail) entry->errorDetail = redactLogText(*errorDetail);
  if (stackTrace) entry->stackTrace = redactLogText(*stackTrace);
  entry->timestamp = base::DateTime::now();

  // The newest entry sits at the back, so trimming from the front drops the oldest.
  ring_.push_back(entry);
  while (ring_.size() > kRingSize) ring_.pop_front();
  if (sink_) {
    std::string line = entry->toString() + "\n";
    std::fwrite(line.data(), 1, line.size(), sink_);
    // Pushes each line out of the stdio buffer at once, so that lines logged just before a crash
    // of the process are not lost with the buffer.
    std::fflush(sink_);
  }
  // Comes after the ring and file are updated, so a listener that calls entries() already sees the
  // new entry.
  listeners_.notifyListeners();
  return entry;
}

void AppLogger::log(LogLevel level, std::string_view tag, std::string_view message,
                    std::optional<std::string> errorDetail, std::optional<std::string> stackTrace) {
  LogEntryPtr entry = record(level, tag, message, std::move(errorDetail), std::move(stackTrace));
  // Debug, info and stub entries stay on the device. A warning is queued but starts no flush
  // itself; it waits for the timer, a sign-in or the next error.
  if (level != LogLevel::warn && level != LogLevel::error) return;
  queue_.push_back(entry);
  capQueue();
  // Signed out, a flush could only fail; the sign-in flush takes the queue instead.
  if (level == LogLevel::error && signedIn()) {
    // Kept in a member so that runChecklistSmokeTest can await the very flush its error started.
    errorFlush_ = flushRemote();
    base::unawaited(errorFlush_);
  }
}

// Adds an info entry, a level that is not queued, so a flush can note its own failures here
// without creating more uploads.
void AppLogger::appendLocalInfo(std::string_view text) {
  record(LogLevel::info, "AppLogger", text, std::nullopt, std::nullopt);
}

// Drops from the front, the oldest end. After a flush has put failed entries back there, they are
// the first to go: two over the limit means the two oldest failed ones are lost.
void AppLogger::capQueue() {
  while (queue_.size() > kQueueLimit) queue_.pop_front();
}

// The auth service's user wins and the client's user is the fallback; none from either counts as
// signed out.
std::optional<LogBackend::User> AppLogger::currentUser() {
  if (!backend_) return std::nullopt;
  if (auto u = backend_->authUser()) return u;
  return backend_->clientUser();
}

bool AppLogger::signedIn() {
  return currentUser().has_value();
}

// A snapshot, oldest first. The vector is a copy, but its pointers share the entries with the
// ring.
std::vector<LogEntryPtr> AppLogger::entries() const {
  return {ring_.begin(), ring_.end()};
}

std::vector<LogEntryPtr> AppLogger::pendingUploads() const {
  return {queue_.begin(), queue_.end()};
}

base::Listenable::ListenerId AppLogger::addListener(std::function<void()> callback) {
  return listeners_.addListener(std::move(callback));
}

void AppLogger::removeListener(base::Listenable::ListenerId id) {
  listeners_.removeListener(id);
}

// Only a successful lookup is cached, so a missing documents directory is tried again on the next
// call.
std::optional<std::string> AppLogger::logFile() {
  if (cachedLogFile_) return cachedLogFile_;
  auto dir = device::documentsDirectory();
  if (!dir) return std::nullopt;
  cachedLogFile_ = *dir + "/" + kFileName;
  return cachedLogFile_;
}

// Append mode keeps the lines of earlier runs. If the open fails, sink_ is null and record carries
// on without the file.
void AppLogger::openSink(const std::string& path) {
  closeSink();
  sink_ = std::fopen(path.c_str(), "a");
}

// Nulling the handle makes a second call do nothing and stops record from writing to a closed
// file.
void AppLogger::closeSink() {
  if (sink_) std::fclose(sink_);
  sink_ = nullptr;
}

base::Future<void> AppLogger::init() {
  auto self = shared_from_this();
  if (initialised_) co_return;
  // Set before the first await, so a second call made while this one is suspended returns at once
  // instead of starting another timer.
  initialised_ = true;

  // Each source below has its own try block, so one that throws costs only its own fields and
  // never stops the logger from starting.
  try {
    device::PackageInfo p = device::packageInfo();
    appVersion_ = p.version + "+" + p.buildNumber;
    packageName_ = p.packageName;
  } catch (...) {
    appVersion_ = "unknown";
  }
  try {
    locale_ = intl::currentLocaleTag();
  } catch (...) {
  }
  try {
    timezone_ = base::localTimeZoneName();
  } catch (...) {
  }
  if (backend_) {
    try {
      deviceId_ = co_await backend_->deviceId();
    } catch (...) {
    }
  }
  try {
    device::OsRelease r = device::readOsRelease();
    // Prefers the pretty name, then the plain name, then "Linux".
    deviceModel_ = !r.prettyName.empty() ? r.prettyName : !r.name.empty() ? r.name : "Linux";
    platform_ = !r.version.empty() ? r.version : device::operatingSystemVersion();
  } catch (...) {
    // Values assigned before the throw are kept: if only the version lookup fails, the model stays
    // and just the platform becomes "unknown".
    if (!deviceModel_) deviceModel_ = "unknown";
    if (!platform_) platform_ = "unknown";
  }
  try {
    if (auto path = logFile()) {
      struct stat st {};
      // An oversized file is deleted whole, and this must precede openSink, or the sink would keep
      // writing to an unlinked file. The size is checked only here, so the file can pass the limit
      // while the app runs. A failing stat, as on a first run, simply skips the deletion.
      if (::stat(path->c_str(), &st) == 0 &&
          static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes)
        ::unlink(path->c_str());
      openSink(*path);
    }
  } catch (...) {
    closeSink();
  }
  // The timer is a member of the logger, so its callback holds the logger weakly to avoid keeping
  // it alive forever.
  std::weak_ptr<AppLogger> weak = self;
  flushTimer_ = base::Timer::periodic(std::chrono::seconds(30), [weak] {
    if (auto s = weak.lock()) base::unawaited(s->flushRemote());
  });
  std::string line = "Logger initialised — v" + orText(appVersion_, "unknown") + " · " +
                     orText(deviceModel_, "unknown") + " · " + orText(platform_, "unknown");
  if (deviceId_) line += " · device " + *deviceId_;
  // Logged after the sink is open so that it reaches the file; entries recorded before init are in
  // the ring only.
  log(LogLevel::info, "AppLogger", line, std::nullopt, std::nullopt);
}

// Drops unsent warnings and errors along with the history. Entries already taken by a running
// flush are not affected and return to the queue if their upload fails. All work is done before
// the ready future is returned.
base::Future<void> AppLogger::clearAll() {
  ring_.clear();
  queue_.clear();
  listeners_.notifyListeners();
  closeSink();
  if (auto path = logFile()) {
    // Opening with "w" empties the file; the sink then reopens it for appending.
    if (std::FILE* f = std::fopen(path->c_str(), "w")) std::fclose(f);
    openSink(*path);
  }
  return base::readyFuture();
}

// Builds a text trail of the entries just before the given one, oldest first, for the breadcrumbs
// column of an error row.
std::optional<std::string> AppLogger::breadcrumbsBefore(const LogEntryPtr& entry) const {
  // If the entry has already left the ring, the search point stays at the end and the trail is
  // made of the newest entries.
  std::size_t searchPoint = ring_.size();
  for (std::size_t i = ring_.size(); i > 0; --i) {
    if (ring_[i - 1] == entry) {
      searchPoint = i - 1;
      break;
    }
  }
  std::vector<LogEntryPtr> picked;
  // Walks backwards with an index one above the element: for an entry at position 5 the first one
  // looked at is ring_[4]. Skipped debug entries do not count towards the limit.
  for (std::size_t i = searchPoint; i > 0 && picked.size() < kTrailEntries; --i) {
    if (ring_[i - 1]->level == LogLevel::debug) continue;
    picked.push_back(ring_[i - 1]);
  }
  if (picked.empty()) return std::nullopt;
  std::string text;
  for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
    const LogEntry& e = **it;
    base::DateTime l = e.timestamp.toLocal();
    if (!text.empty()) text += "\n";
    text += "[" + twoDigits(l.hour()) + ":" + twoDigits(l.minute()) + ":" + twoDigits(l.second()) +
            "] " + std::string(logLevelLabel(e.level)) + " [" + e.tag + "] " +
            redactLogText(e.message);
    if (e.errorDetail && !e.errorDetail->empty()) text += " | " + redactLogText(*e.errorDetail);
  }
  // Measured and cut in code points rather than bytes, so no multi-byte character is split. The
  // end is kept because it lies closest to the error: 10 over the limit drops the first 10. The
  // marker line comes on top of the limit.
  auto cps = codePoints(text);
  if (cps.size() > kTrailChars) {
    std::string tail;
    for (std::size_t i = cps.size() - kTrailChars; i < cps.size(); ++i) tail += cps[i];
    text = "…(truncated)\n" + tail;
  }
  return text;
}

// Produces one of three row shapes: basic columns only, those plus the context columns, or both
// plus breadcrumbs for an error. The two missing-column flags, set by flushRemoteBody, select the
// smaller shapes, and forceEnriched overrides both.
base::Json AppLogger::buildRemotePayload(const LogEntryPtr& entryPtr, const UploadContext& ctx,
                                         bool forceEnriched) const {
  const LogEntry& entry = *entryPtr;
  base::Json row = base::Json::object();
  row["user_id"] = textOrNull(ctx.userId);
  row["organization_id"] = textOrNull(ctx.organizationId);
  row["level"] = std::string(logLevelLabel(entry.level));
  row["tag"] = entry.tag;
  // Already masked when recorded; masking again keeps a row clean whatever its source.
  row["message"] = redactLogText(entry.message);
  row["error_detail"] =
      entry.errorDetail ? base::Json(redactLogText(*entry.errorDetail)) : base::Json(nullptr);
  row["stack_trace"] =
      entry.stackTrace ? base::Json(redactLogText(*entry.stackTrace)) : base::Json(nullptr);
  row["app_version"] = textOrNull(appVersion_);
  row["device_model"] = textOrNull(deviceModel_);
  row["platform"] = textOrNull(platform_);
  row["logged_at"] = entry.timestamp.toUtc().toIso8601String();
  if (contextColumnsMissing_ && !forceEnriched) return row;

  row["user_email"] = textOrNull(ctx.email);
  row["user_name"] = textOrNull(ctx.userName);
  row["organization_name"] = textOrNull(ctx.organizationName);
  row["member_role"] = textOrNull(ctx.memberRole);
  row["package_name"] = textOrNull(packageName_);
  row["device_id"] = textOrNull(deviceId_);
  row["locale"] = textOrNull(locale_);
  row["timezone"] = textOrNull(timezone_);
  // Without a trail the key is absent rather than null; flushRemoteBody tests for the key to
  // decide whether breadcrumbs may have caused a rejected insert.
  if (entry.level == LogLevel::error && (!trailColumnMissing_ || forceEnriched)) {
    if (auto trail = breadcrumbsBefore(entryPtr)) row["breadcrumbs"] = *trail;
  }
  return row;
}

// Triggers go through flight_ and do not call flushRemoteBody directly, since the body empties and
// refills queue_ around its awaits.
base::Future<RemoteLogFlushResult> AppLogger::flushRemote() {
  return flight_.run([this] { return flushRemoteBody(); });
}

// Tries the sources of the organization id in turn: the current organization, the same after a
// refresh, WxAppState, then the membership lookup. Failures on the way are swallowed, so rows can
// go out with a null organization rather than not at all.
base::Future<AppLogger::UploadContext> AppLogger::resolveContext(
    std::shared_ptr<LogBackend> backend, std::string userId) {
  auto self = shared_from_this();
  UploadContext ctx;
  ctx.userId = userId;
  auto orgId = [&]() -> std::optional<std::string> {
    auto org = backend->organization();
    return org ? org->id : std::nullopt;
  };
  ctx.organizationId = orgId();
  if (!ctx.organizationId || ctx.organizationId->empty()) {
    try {
      co_await backend->refreshOrganization();
    } catch (...) {
    }
    // The user may have changed while the refresh was suspended; if nobody is signed in now, the
    // id passed in stays.
    if (auto u = currentUser()) ctx.userId = u->id;
    ctx.organizationId = orgId();
  }
  // Fills in only for a missing id. An empty one passes by here but still leads to the membership
  // lookup below.
  if (!ctx.organizationId) ctx.organizationId = WxAppState::instance().organizationId;
  if ((!ctx.organizationId || ctx.organizationId->empty()) && ctx.userId) {
    try {
      ctx.organizationId = co_await backend->membershipOrganizationId(*ctx.userId);
    } catch (...) {
    }
  }
  if (auto u = currentUser()) {
    ctx.email = u->email;
    ctx.userName = displayNameFromMetadata(u->metadata, u->email);
  }
  if (auto org = backend->organization()) {
    ctx.organizationName = org->name;
    ctx.memberRole = org->role;
  }
  // Covers an init that ran without a backend or whose device id lookup failed.
  if (!deviceId_) {
    try {
      deviceId_ = co_await backend->deviceId();
    } catch (...) {
    }
  }
  co_return ctx;
}

base::Future<RemoteLogFlushResult> AppLogger::flushRemoteBody() {
  auto self = shared_from_this();
  RemoteLogFlushResult result;
  if (queue_.empty()) co_return result;
  // The whole flush uses this copy for its inserts, even if setBackend installs another backend
  // during an await.
  std::shared_ptr<LogBackend> backend = backend_;
  std::optional<LogBackend::User> user = currentUser();
  if (!backend || !user) {
    // Nothing is taken from the queue and nothing is noted: the flush after sign-in uploads it.
    result.firstError = kNotSignedIn;
    co_return result;
  }
  std::vector<LogEntryPtr> batch(queue_.begin(), queue_.end());
  // Emptied before the first await, so whatever log queues meanwhile stays separate from this
  // batch.
  queue_.clear();
  // One context serves the whole batch, so rows carry the user found at flush time, not the one at
  // logging time.
  UploadContext ctx = co_await resolveContext(backend, user->id);

  std::vector<LogEntryPtr> failed;
  result.attempted = static_cast<int>(batch.size());
  for (const LogEntryPtr& entry : batch) {
    std::optional<std::string> failure;
    try {
      if (!ctx.userId) throw std::runtime_error(kNotSignedIn);
      base::Json row = buildRemotePayload(entry, ctx, false);
      // co_await is not allowed inside a catch handler, so the error text is carried out and the
      // retry happens after it.
      std::optional<std::string> insertError;
      try {
        co_await backend->insertAppLog(row);
      } catch (...) {
        insertError = base::describeError(std::current_exception());
      }
      if (insertError) {
        // An unknown column is blamed on breadcrumbs first, if the row has them, and on the
        // context columns otherwise. Each flag is set before the row is rebuilt, so the retry
        // leaves those columns out, and later rows start from the smaller shape. If the table
        // lacks both groups, an error entry's retry without the trail fails too and the entry is
        // requeued; the next row rejected this way sets the second flag, and its retry uses the
        // basic columns.
        if (!trailColumnMissing_ && row.contains("breadcrumbs") &&
            isUnknownColumnError(*insertError)) {
          trailColumnMissing_ = true;
          appendLocalInfo(
              "app_logs missing breadcrumbs column — run migration 049. Retrying without trail.");
          co_await backend->insertAppLog(buildRemotePayload(entry, ctx, false));
        } else if (!contextColumnsMissing_ && isUnknownColumnError(*insertError)) {
          contextColumnsMissing_ = true;
          appendLocalInfo(
              "app_logs missing context columns — run migration 048. Retrying with legacy "
              "columns.");
          co_await backend->insertAppLog(buildRemotePayload(entry, ctx, false));
        } else {
          throw std::runtime_error(*insertError);
        }
      }
      // Counted as soon as the row is stored. reportToGitHub returns its failures instead of
      // throwing them, so a failed report does not requeue the entry and insert it twice.
      ++result.uploaded;
      if (entry->level == LogLevel::error) {
        // Forces the full row, since the report is not bound by the columns the table lacks. With
        // several errors in one batch, the result keeps the GitHub outcome of the last.
        IssueResult issue = co_await reportToGitHub(buildRemotePayload(entry, ctx, true));
        result.githubAction = issue.action;
        result.githubUrl = issue.url;
        result.githubError = issue.error;
        if (issue.error) {
          appendLocalInfo("GitHub issue failed: " + *issue.error);
        } else if (!issue.url) {
          appendLocalInfo("GitHub response had no URL (action=" + orText(issue.action, "null") +
                          ")");
        } else {
          appendLocalInfo("GitHub issue " + orText(issue.action, "ok") + ": " + *issue.url);
        }
      }
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (failure) {
      // The first failure is the one reported; every failure is still noted in the local log.
      if (!result.firstError) result.firstError = *failure;
      failed.push_back(entry);
      appendLocalInfo("Remote log upload failed: " + *failure);
    }
  }
  // Failed entries go back ahead of anything recorded meanwhile.
  queue_.insert(queue_.begin(), failed.begin(), failed.end());
  capQueue();
  co_return result;
}

// Allows one report at a time and turns any exception into an IssueResult, whose fields are filled
// by position: action, error, url.
base::Future<AppLogger::IssueResult> AppLogger::reportToGitHub(base::Json row) {
  auto self = shared_from_this();
  if (issueReportInProgress_)
    co_return IssueResult{std::nullopt, "GitHub report already in progress", std::nullopt};
  issueReportInProgress_ = true;
  IssueResult out;
  try {
    out = co_await invokeCreateGithubIssueHttp(backend_, std::move(row));
  } catch (...) {
    out = IssueResult{std::nullopt, base::describeError(std::current_exception()), std::nullopt};
  }
  // Reached after success and failure alike, because the catch above lets nothing through;
  // otherwise one failure would block all later reports.
  issueReportInProgress_ = false;
  co_return out;
}

base::Future<AppLogger::IssueResult> AppLogger::invokeCreateGithubIssueHttp(
    std::shared_ptr<LogBackend> backend, base::Json row) {
  auto self = shared_from_this();
  std::string base = backend->endpointUrl();
  // Drops one trailing slash so that the path below does not begin with two.
  if (!base.empty() && base.back() == '/') base.pop_back();
  std::string key = trimText(backend->anonKey());
  std::string address = base + "/functions/v1/create-github-issue";
  // The key and the session token are both checked before any request is made, each with its own
  // message.
  if (key.empty())
    co_return IssueResult{std::nullopt, "Missing Supabase anon key — cannot call " + address,
                          std::nullopt};
  std::optional<std::string> token = backend->accessToken();
  if (!token || token->empty())
    co_return IssueResult{
        std::nullopt, "No signed-in session — error logged without a GitHub issue", std::nullopt};
  LogBackend::HttpReply reply;
  try {
    http::Headers headers = {{"Content-Type", "application/json"},
                             {"Authorization", "Bearer " + *token},
                             {"apikey", key}};
    // The time limit keeps a stalled request from holding up the rest of the batch.
    reply = co_await base::timeout(backend->post(address, headers, row.dump()),
                                   std::chrono::seconds(20));
  } catch (...) {
    co_return IssueResult{
        std::nullopt,
        "GitHub HTTP " + address + " failed: " + base::describeError(std::current_exception()),
        std::nullopt};
  }
  base::Json body;
  // A reply that is not a JSON object leaves body null, for which memberText finds nothing.
  if (auto parsed = base::json::tryParse(reply.body); parsed && parsed->is_object()) body = *parsed;
  if (reply.status < 200 || reply.status > 299)
    co_return IssueResult{
        std::nullopt,
        "GitHub function " + std::to_string(reply.status) + " at " + address + " — " + reply.body,
        std::nullopt};
  // A reply with a success status can still carry an error member, which makes the report count as
  // failed.
  if (auto err = memberText(body, "error"); err && !err->empty())
    co_return IssueResult{std::nullopt, *err, std::nullopt};
  // A 200 reply with an empty body ends here as action "ok" with no url, which flushRemoteBody
  // notes as a response without a URL.
  co_return IssueResult{memberText(body, "action").value_or("ok"), std::nullopt,
                        memberText(body, "url")};
}

// Reads user and organization afresh on each call, while the app and device values are those
// gathered by init or a flush. debugContextSummary looks the keys up by text, so a key renamed
// here would quietly show its fallback there.
std::vector<std::pair<std::string, std::optional<std::string>>> AppLogger::debugContext() {
  std::optional<LogBackend::User> user = currentUser();
  std::optional<LogBackend::Organization> org = backend_ ? backend_->organization() : std::nullopt;
  auto userField = [&](auto pick) -> std::optional<std::string> {
    return user ? pick(*user) : std::nullopt;
  };
  return {
      {"app_version", appVersion_},
      {"package_name", packageName_},
      {"device_model", deviceModel_},
      {"platform", platform_},
      {"device_id", deviceId_},
      {"locale", locale_},
      {"timezone", timezone_},
      {"user_id", userField([](const LogBackend::User& u) { return std::optional(u.id); })},
      {"user_email", userField([](const LogBackend::User& u) { return u.email; })},
      {"user_name", userField([](const LogBackend::User& u) {
         return displayNameFromMetadata(u.metadata, u.email);
       })},
      {"organization_id", org ? org->id : std::nullopt},
      {"organization_name", org ? org->name : std::nullopt},
      {"member_role", org ? org->role : std::nullopt},
  };
}

std::string AppLogger::debugContextSummary() {
  auto ctx = debugContext();
  // A missing key and a key without a value both give the fallback.
  auto get = [&](const char* key, const char* fallback) {
    for (const auto& [k, v] : ctx)
      if (k == key) return v ? *v : std::string(fallback);
    return std::string(fallback);
  };
  return "App: " + get("app_version", "unknown") + " (" + get("package_name", "—") + ")\n" +
         "Device: " + get("device_model", "unknown") + " · " + get("platform", "unknown") + "\n" +
         "Device ID: " + get("device_id", "—") + "\n" + "Locale: " + get("locale", "—") +
         " · TZ: " + get("timezone", "—") + "\n" + "User: " + get("user_name", "—") + " <" +
         get("user_email", "—") + ">\n" + "User ID: " + get("user_id", "—") + "\n" +
         "Org: " + get("organization_name", "—") + " (" + get("organization_id", "—") + ")\n" +
         "Role: " + get("member_role", "—");
}

// Sends sample entries through the normal path and awaits the resulting flush. The info and
// warning lines come first so that the error has a trail. The counts cover everything queued, not
// just the test's entries.
base::Future<RemoteLogFlushResult> AppLogger::runChecklistSmokeTest() {
  auto self = shared();
  // Cleared so that a valid future found below belongs to this test's error and not to an earlier
  // one.
  self->errorFlush_ = {};
  info("ChecklistTest", "Breadcrumb: opened Debug Logs");
  info("ChecklistTest", "Breadcrumb: tapped smoke-test button");
  warn("ChecklistTest", "Breadcrumb: about to emit test ERROR");
  error("ChecklistTest", "Manual test error from Debug Logs — confirm Remote Logs + GitHub issue.",
        "Bad state: checklist-test-" + base::DateTime::now().toIso8601String());
  base::Future<RemoteLogFlushResult> flush = self->errorFlush_;
  // When signed out, log starts no flush for the error; this direct call then returns a result
  // with the not-signed-in error.
  if (!flush.valid()) flush = self->flushRemote();
  RemoteLogFlushResult result = co_await flush;
  std::string github = result.githubUrl     ? *result.githubUrl
                       : result.githubError ? *result.githubError
                                            : "n/a";
  info("SmokeTest", "Flush done: uploaded " + std::to_string(result.uploaded) + "/" +
                        std::to_string(result.attempted) + " to app_logs; GitHub=" + github);
  co_return result;
}

}  // namespace app
