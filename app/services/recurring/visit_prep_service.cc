/*
 * Reads one job's preparation columns and asks the backend's set_visit_prep procedure to change
 * its state, turning exceptions into a console line and a plain result. An empty result means
 * opposite things in the two calls: from forJob it is a missing row or a failed read, from set it
 * is success.
 */
#include "app/services/recurring/visit_prep_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"

namespace app {
namespace {

// Not owned: the test keeps its fake alive while it is set here, and passes null before destroying
// it.
VisitPrepService* testInstance = nullptr;

}  // namespace

VisitPrepService& VisitPrepService::instance() {
  if (testInstance) return *testInstance;
  // Never deleted, so references to it stay valid even while other statics are destroyed at exit.
  static VisitPrepService* service = new VisitPrepService();
  return *service;
}

void VisitPrepService::setInstanceForTesting(VisitPrepService* service) { testInstance = service; }

base::Future<std::optional<VisitPrep>> VisitPrepService::forJob(std::int64_t jobId) {
  try {
    const base::Json rows = co_await SupaLoom::client()
                                ->from("jobs")
                                .select(kSelect)
                                .eq("id", jobId)
                                .limit(1)
                                .execute();
    if (!rows.is_array() || rows.empty()) co_return std::nullopt;
    co_return VisitPrep::fromJson(rows[0]);
  } catch (...) {
    base::debugConsole("VisitPrepService.forJob: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> VisitPrepService::set(std::int64_t jobId,
                                                               VisitPrepStatus status) {
  try {
    const base::Json answer = co_await SupaLoom::client()->rpc(
        "set_visit_prep", {{"p_job_id", jobId},
                           {"p_status", std::string(visitPrepStatusKey(status))},
                           {"p_via", "staff"},
                           {"p_note", base::Json()}});
    if (!answer.is_object()) co_return std::string(kSaveFailed);
    const auto ok = answer.find("ok");
    // Only a boolean true is success; {"ok": "true"} falls through to the error text, and without
    // one to kSaveFailed.
    if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) co_return std::nullopt;
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_string()) co_return error->get<std::string>();
    co_return std::string(kSaveFailed);
  } catch (...) {
    base::debugConsole("VisitPrepService.set: " + base::describeError(std::current_exception()));
  }
  co_return std::string(kSaveFailed);
}

}  // namespace app
