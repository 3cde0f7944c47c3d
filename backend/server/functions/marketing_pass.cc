// The hourly marketing pass, and a service-only function that runs the server's due tasks for a
// given time, which is how tests move the clock.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/marketing.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {

std::string unsubscribeLinkBase(const Settings& settings) {
  std::string base = settings.value("public-url").value_or("");
  if (base.empty()) {
    base = "http://" + settings.host;
    if (settings.port > 0) base += ":" + std::to_string(settings.port);
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/functions/v1/marketing-unsubscribe?token=";
}

std::vector<ScheduledTask>& scheduledFunctionTasks() {
  static std::vector<ScheduledTask> tasks;
  return tasks;
}

ScheduledTask marketingHourlyPass(const Settings& settings) {
  const std::string links = unsubscribeLinkBase(settings);
  return {"marketing-hourly", std::chrono::hours(1),
          [links](Db& db, ScheduleClock::time_point now, const std::optional<std::string>& org) {
            inTransaction(db, nullptr, [&] {
              db.exec("select app_private.marketing_hourly_pass($1::timestamptz, $2, $3::uuid)",
                      {utcText(now), links, org});
            });
          }};
}

namespace {

// {"now": ISO-8601 time} as the service: the due tasks run as if it were that time; with
// "organization_id" every task runs for that organization alone.
Response runScheduledTasks(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (call.caller.role != "service_role") return refused(403, "Only the service may run tasks.");
  const std::string now = textField(call.body.is_object() ? call.body : base::Json::object(), "now");
  ScheduleClock::time_point at = ScheduleClock::now();
  if (!now.empty()) {
    const base::Json parsed =
        queryJson(call.db, "select to_json(extract(epoch from $1::timestamptz)::float8)", {now});
    at = ScheduleClock::time_point(std::chrono::duration_cast<ScheduleClock::duration>(
        std::chrono::duration<double>(parsed.get<double>())));
  }
  const std::string org = textField(call.body.is_object() ? call.body : base::Json::object(),
                                    "organization_id");
  if (!org.empty())
    return Response::json(200, {{"ran", runTasksFor(call.db, scheduledFunctionTasks(), at, org)}});
  return Response::json(200, {{"ran", runDueTasks(call.db, scheduledFunctionTasks(), at)}});
}

const FunctionRegistration runScheduledTasksRegistration("run-scheduled-tasks", &runScheduledTasks);

}  // namespace
}  // namespace backend::functions
