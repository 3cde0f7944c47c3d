/*
 * Finds the backend's numeric id for a job known by its local id. A short number is first tried as
 * the backend id itself; when no row gives a usable id, the text is looked up as job_id. A hit by
 * job_id is also stored in the local job row, and a failure of that write does not change the
 * answer. A blank id, a miss or a failed job_id lookup gives nullopt.
 */
#include "app/services/materials/job_id_resolver.h"

#include <cctype>

#include "base/debug_log.h"

namespace app {

namespace {

// At most nine digits, so stoll cannot overflow: "42" gives 42, while "0", "-5" and a ten-digit id
// give nullopt.
std::optional<std::int64_t> shortPositiveNumber(const std::string& id) {
  if (id.empty() || id.size() >= 10) return std::nullopt;
  for (char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const std::int64_t n = std::stoll(id);
  return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

}  // namespace

base::Future<std::optional<std::int64_t>> JobIdResolver::supabaseJobIdFromLocalJobId(
    SyncContext ctx, std::string localJobId) {
  const std::string id = trimmed(localJobId);
  if (id.empty()) co_return std::nullopt;
  // A user of two organizations sees both; only the current one's jobs count.
  auto jobs = [&] {
    auto q = ctx.client->from("jobs").select("id");
    if (ctx.organizationId) q.eq("organization_id", trimmed(*ctx.organizationId));
    return q;
  };
  if (auto n = shortPositiveNumber(id)) {
    try {
      auto found = co_await jobs().eq("id", *n).limit(1).maybeSingle();
      if (found)
        if (auto backendId = usableId((*found)["id"])) co_return backendId;
    } catch (...) {
      co_return n;
    }
  }
  try {
    auto found = co_await jobs().eq("job_id", id).limit(1).maybeSingle();
    if (!found) co_return std::nullopt;
    auto backendId = usableId((*found)["id"]);
    if (!backendId) co_return std::nullopt;
    try {
      co_await ctx.db->rawUpdate("UPDATE local_jobs SET id = ? WHERE job_id = ? OR job_Id = ?",
                                 {*backendId, id, id});
    } catch (...) {
      // Another local row may hold that id; the answer stands without the write.
    }
    co_return backendId;
  } catch (...) {
    base::debugConsole("JobIdResolver remote lookup error: " +
                       base::describeError(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace app
