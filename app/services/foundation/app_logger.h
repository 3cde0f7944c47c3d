// The application's one logger. Entries go to an in-memory ring, to "baltrune_debug.log" in the
// documents folder and to listeners; warnings and errors are also uploaded to the backend table
// `app_logs` (errors at once, warnings with the 30-second flush), and each uploaded error is
// reported to the server function "create-github-issue".
#pragma once

#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/async.h"
#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "base/stream.h"
#include "base/time.h"
#include "platform/http/http_client.h"

namespace app {

enum class LogLevel { debug, info, warn, error, stub };
std::string_view logLevelLabel(LogLevel level);  // "WARN"
std::string logLevelName(LogLevel level);        // "LogLevel.warn"

struct LogEntry {
  LogLevel level = LogLevel::info;
  std::string tag;
  std::string message;
  std::optional<std::string> errorDetail;
  std::optional<std::string> stackTrace;
  base::DateTime timestamp = base::DateTime::now();

  // "[2024-03-05T14:03:07] WARN [Tag] message", then "\n  Error: detail" when there is a detail.
  std::string toString() const;
};
using LogEntryPtr = std::shared_ptr<const LogEntry>;

struct RemoteLogFlushResult {
  int attempted = 0;
  int uploaded = 0;
  std::optional<std::string> firstError;
  std::optional<std::string> githubAction;
  std::optional<std::string> githubUrl;
  std::optional<std::string> githubError;
};

// What the logger needs from the signed-in world: who is signed in, the organization, the device
// id, and the ways rows and issue reports reach the backend. The auth service and the backend
// client provide it.
class LogBackend {
 public:
  struct User {
    std::string id;
    std::optional<std::string> email;
    base::Json metadata = base::Json::object();
  };
  struct Organization {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> role;
  };
  struct HttpReply {
    int status = 0;
    std::string body;  // decoded by its declared character set
  };

  virtual ~LogBackend() = default;
  virtual std::optional<User> authUser() = 0;
  virtual std::optional<User> clientUser() = 0;
  virtual std::optional<Organization> organization() = 0;
  virtual base::Future<void> refreshOrganization() = 0;
  // `organization_members.organization_id` of the user's first membership row.
  virtual base::Future<std::optional<std::string>> membershipOrganizationId(
      const std::string& userId) = 0;
  virtual base::Future<std::optional<std::string>> deviceId() = 0;
  // Inserts one row into `app_logs`; a failure raises with the backend's error text.
  virtual base::Future<void> insertAppLog(const base::Json& row) = 0;
  // The endpoint in force and its anonymous key, and the access token of the current sign-in.
  virtual std::string endpointUrl() = 0;
  virtual std::string anonKey() = 0;
  virtual std::optional<std::string> accessToken() = 0;
  // A POST that raises only when no answer arrives.
  virtual base::Future<HttpReply> post(const std::string& url, const http::Headers& headers,
                                       const std::string& body) = 0;
  // Calls fn each time a user signs in.
  virtual base::Subscription onSignedIn(std::function<void()> fn) = 0;
};

class AppLogger : public std::enable_shared_from_this<AppLogger> {
 public:
  static constexpr std::size_t kRingSize = 500;
  static constexpr std::size_t kQueueLimit = 500;
  static constexpr std::size_t kTrailEntries = 30;
  static constexpr std::size_t kTrailChars = 8000;
  static constexpr std::uintmax_t kMaxFileBytes = 2 * 1024 * 1024;
  static constexpr const char* kFileName = "baltrune_debug.log";
  static constexpr const char* kNotSignedIn =
      "Not signed in — cannot upload logs (RLS requires user_id).";

  AppLogger();
  ~AppLogger();

  // The process-wide logger, created on first use; it lives until exit.
  static AppLogger& instance();
  static std::shared_ptr<AppLogger> shared();
  // Replaces the process-wide logger with a fresh one (tests).
  static void resetInstanceForTesting();

  static void info(std::string_view tag, std::string_view message);
  static void warn(std::string_view tag, std::string_view message,
                   std::optional<std::string> err = std::nullopt,
                   std::optional<std::string> stack = std::nullopt);
  static void error(std::string_view tag, std::string_view message, std::string_view error,
                    std::optional<std::string> stack = std::nullopt);
  static void error(std::string_view tag, std::string_view message, std::exception_ptr error,
                    std::optional<std::string> stack = std::nullopt);

  // Hands the logger its link to the backend; a sign-in then flushes what waits.
  void setBackend(std::shared_ptr<LogBackend> backend);

  // Once per process: device context, the log file, the 30-second flush timer.
  base::Future<void> init();

  std::vector<LogEntryPtr> entries() const;
  // Warnings and errors waiting for upload, oldest first.
  std::vector<LogEntryPtr> pendingUploads() const;
  base::Listenable::ListenerId addListener(std::function<void()> callback);
  void removeListener(base::Listenable::ListenerId id);

  // "<documents>/baltrune_debug.log", or none when there is no documents folder.
  std::optional<std::string> logFile();
  base::Future<void> clearAll();

  std::vector<std::pair<std::string, std::optional<std::string>>> debugContext();
  std::string debugContextSummary();

  // Uploads what waits; concurrent callers share one run. Never fails.
  base::Future<RemoteLogFlushResult> flushRemote();
  static base::Future<RemoteLogFlushResult> runChecklistSmokeTest();

  // The trail of non-debug entries recorded before `entry` (exposed for tests).
  std::optional<std::string> breadcrumbsBefore(const LogEntryPtr& entry) const;

 private:
  struct UploadContext {
    std::optional<std::string> userId;
    std::optional<std::string> organizationId;
    std::optional<std::string> email;
    std::optional<std::string> userName;
    std::optional<std::string> organizationName;
    std::optional<std::string> memberRole;
  };
  struct IssueResult {
    std::optional<std::string> action;
    std::optional<std::string> error;
    std::optional<std::string> url;
  };

  void log(LogLevel level, std::string_view tag, std::string_view message,
           std::optional<std::string> errorDetail, std::optional<std::string> stackTrace);
  LogEntryPtr record(LogLevel level, std::string_view tag, std::string_view message,
                     std::optional<std::string> errorDetail, std::optional<std::string> stackTrace);
  void appendLocalInfo(std::string_view text);
  void capQueue();
  bool signedIn();
  std::optional<LogBackend::User> currentUser();

  base::Future<RemoteLogFlushResult> flushRemoteBody();
  base::Future<UploadContext> resolveContext(std::shared_ptr<LogBackend> backend,
                                             std::string userId);
  base::Json buildRemotePayload(const LogEntryPtr& entry, const UploadContext& ctx,
                                bool forceEnriched) const;
  base::Future<IssueResult> reportToGitHub(base::Json row);
  base::Future<IssueResult> invokeCreateGithubIssueHttp(std::shared_ptr<LogBackend> backend,
                                                        base::Json row);
  void openSink(const std::string& path);
  void closeSink();

  std::deque<LogEntryPtr> ring_;
  std::deque<LogEntryPtr> queue_;
  std::FILE* sink_ = nullptr;
  std::optional<std::string> cachedLogFile_;
  bool initialised_ = false;

  std::optional<std::string> appVersion_;
  std::optional<std::string> packageName_;
  std::optional<std::string> deviceModel_;
  std::optional<std::string> platform_;
  std::optional<std::string> deviceId_;
  std::optional<std::string> locale_;
  std::optional<std::string> timezone_;

  base::SingleFlight<RemoteLogFlushResult> flight_;
  // The flush the last recorded error started, for the self test to wait on.
  base::Future<RemoteLogFlushResult> errorFlush_;
  bool contextColumnsMissing_ = false;
  bool trailColumnMissing_ = false;
  base::ChangeNotifier listeners_;
  bool issueReportInProgress_ = false;

  std::shared_ptr<LogBackend> backend_;
  base::Subscription signInSubscription_;
  base::Timer flushTimer_;
};

// The first non-blank of "full_name", "name", "display_name" (trimmed), else the e-mail when not
// empty, else none.
std::optional<std::string> displayNameFromMetadata(const base::Json& metadata,
                                                   const std::optional<std::string>& email);
// True for the backend's texts of a missing column.
bool isUnknownColumnError(std::string_view text);

}  // namespace app
