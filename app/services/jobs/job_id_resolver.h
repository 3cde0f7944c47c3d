// Business ids (JOB007, a client's client_id) to backend ids and back, the signed-in user's id,
// and the naming inputs of a job's photo folder.
//
// Business ids are unique per organization only, so every backend lookup is confined to the
// current organization. A local job's `id` is its row number until a push lands; only then is it
// taken for a backend id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

// What the photo storage names a job's folder and files from.
struct JobPhotoFolderInfo {
  std::string clientFolderName;
  std::string jobCode;
  std::string folderTitle;
  base::DateTime folderDate;
};

class JobIdResolver {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own: the open local database, the backend client in force and the current
  // organization (the signed-in user's context, else the app state's).
  static JobIdResolver& instance();
  explicit JobIdResolver(ContextSource context);

  // None for an empty id, when nothing matches, and on failure; never fails.
  base::Future<std::optional<std::int64_t>> supabaseJobIdFromLocalJobId(std::string localJobId);
  base::Future<std::optional<std::int64_t>> supabaseClientIdFromLocalClientId(
      std::string localClientId);
  base::Future<std::optional<std::string>> localJobIdFromSupabaseId(std::int64_t supabaseJobId);
  // Of the backend client in force; none when signed out.
  std::optional<std::string> currentUserId() const;
  // Never fails.
  base::Future<JobPhotoFolderInfo> photoFolderInfo(std::optional<std::string> jobTitle,
                                                   std::string jobId);

  // The same against a given device (tests run several in one process).
  static base::Future<std::optional<std::int64_t>> supabaseJobIdFromLocalJobId(
      SyncContext ctx, std::string localJobId);
  static base::Future<std::optional<std::int64_t>> supabaseClientIdFromLocalClientId(
      SyncContext ctx, std::string localClientId);
  static base::Future<std::optional<std::string>> localJobIdFromSupabaseId(
      SyncContext ctx, std::int64_t supabaseJobId);
  static std::optional<std::string> currentUserId(const SyncContext& ctx);
  static base::Future<JobPhotoFolderInfo> photoFolderInfo(SyncContext ctx,
                                                          std::optional<std::string> jobTitle,
                                                          std::string jobId);

  // The app's context: SyncContext::current() with the app state's organization when the
  // signed-in user has no context.
  static base::Future<SyncContext> appContext();

 private:
  ContextSource context_;
};

}  // namespace app
