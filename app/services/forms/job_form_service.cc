/*
 * Reads and writes form templates directly on their table, and sends filled forms through a
 * procedure. Each operation asks the context source anew for client and organization, so nothing
 * is cached between calls. The fetch methods let failures through, while their list counterparts
 * wrap them, log the error and answer an empty list. Template and submission queries are bound to
 * the organization and end early without one; save sends none and leaves that judgement to the
 * procedure.
 */
#include "app/services/forms/job_form_service.h"

#include <stdexcept>

#include "app/services/jobs/job_id_resolver.h"
#include "base/debug_log.h"

namespace app {

namespace {

using base::Json;

// A blank organization counts as none, so no query is ever filtered by empty text. The trimmed
// value is what callers use.
std::optional<std::string> organizationOf(const SyncContext& ctx) {
  if (!ctx.organizationId) return std::nullopt;
  std::string org = trimmed(*ctx.organizationId);
  if (org.empty()) return std::nullopt;
  return org;
}

// An empty array passes, but any other shape throws, so that an unexpected answer is not mistaken
// for "no rows".
Json rowsOf(const Json& answer) {
  if (!answer.is_array()) throw std::runtime_error("the backend answered no list of rows");
  return answer;
}

}  // namespace

JobFormService& JobFormService::instance() {
  // The app's instance resolves its context through JobIdResolver; the public constructor lets
  // tests supply a device's context instead.
  static JobFormService service(&JobIdResolver::appContext);
  return service;
}

JobFormService::JobFormService(ContextSource context) : context_(std::move(context)) {}

base::Future<std::vector<JobFormTemplate>> JobFormService::fetchTemplates(bool activeOnly) {
  SyncContext ctx = co_await context_();
  const auto org = organizationOf(ctx);
  std::vector<JobFormTemplate> out;
  if (!org) co_return out;
  auto q = ctx.client->from("job_form_templates").select("*").eq("organization_id", *org);
  // The builder is changed in place, so the filter can be added conditionally and the result of eq
  // ignored.
  if (activeOnly) q.eq("active", true);
  // Both orders are descending: sort orders 1, 5 and 9 come back as 9, 5, 1, and among equals
  // "Bravo" precedes "Alpha".
  q.order("sort_order", false, false).order("name", false, false);
  const Json rows = rowsOf(co_await q.list());
  for (const auto& row : rows) out.push_back(JobFormTemplate::fromMap(row));
  co_return out;
}

base::Future<std::vector<JobFormTemplate>> JobFormService::listTemplates(bool activeOnly) {
  try {
    co_return co_await fetchTemplates(activeOnly);
  } catch (...) {
    base::debugConsole("JobFormService.listTemplates: " +
                       base::describeError(std::current_exception()));
    // Callers cannot tell this from an organization without templates; those who must use the
    // throwing version.
    co_return std::vector<JobFormTemplate>{};
  }
}

base::Future<std::vector<JobFormTemplate>> JobFormService::fetchTemplatesForJob(
    std::optional<std::string> jobType) {
  std::vector<JobFormTemplate> out;
  // The backend filters on active and appliesTo on the job type. Elements can be moved out because
  // the fetched list belongs to this loop alone, and their order is kept.
  for (auto& t : co_await fetchTemplates(true))
    if (t.appliesTo(jobType)) out.push_back(std::move(t));
  co_return out;
}

base::Future<std::vector<JobFormTemplate>> JobFormService::templatesForJob(
    std::optional<std::string> jobType) {
  std::vector<JobFormTemplate> out;
  // Same filter, but over the logging version, so a failed load offers no forms instead of
  // throwing.
  for (auto& t : co_await listTemplates(true))
    if (t.appliesTo(jobType)) out.push_back(std::move(t));
  co_return out;
}

base::Future<std::optional<std::string>> JobFormService::createTemplate(JobFormTemplate tmpl) {
  SyncContext ctx = co_await context_();
  const auto org = organizationOf(ctx);
  if (!org) co_return std::nullopt;
  Json row = tmpl.toUpsert();
  // Set after toUpsert, so the context's organization wins over anything the template carries.
  row["organization_id"] = *org;
  const auto user = JobIdResolver::currentUserId(ctx);
  row["created_by"] = user ? Json(*user) : Json();
  const Json created =
      co_await ctx.client->from("job_form_templates").insert(row).select("id").single();
  const auto id = created.find("id");
  // Throws because none already means "no organization" to the caller.
  if (id == created.end() || !id->is_string())
    throw std::runtime_error("the backend answered no id for the new template");
  co_return id->get<std::string>();
}

base::Future<void> JobFormService::updateTemplate(JobFormTemplate tmpl) {
  SyncContext ctx = co_await context_();
  const auto org = organizationOf(ctx);
  // A template never stored has no id, so nothing is sent for it.
  if (!org || tmpl.id.empty()) co_return;
  Json row = tmpl.toUpsert();
  row["updated_at"] = nowUtcIso();
  // With another organization's id the two filters match no row, and the update changes nothing
  // without an error.
  co_await ctx.client->from("job_form_templates")
      .update(row)
      .eq("id", tmpl.id)
      .eq("organization_id", *org)
      .execute();
}

// Matches on id and organization together, as updateTemplate does.
base::Future<void> JobFormService::deleteTemplate(std::string templateId) {
  SyncContext ctx = co_await context_();
  const auto org = organizationOf(ctx);
  if (!org) co_return;
  co_await ctx.client->from("job_form_templates")
      .deleteRows()
      .eq("id", templateId)
      .eq("organization_id", *org)
      .execute();
}

base::Future<std::vector<JobFormSubmission>> JobFormService::fetchSubmissionsForJob(
    std::int64_t jobId) {
  SyncContext ctx = co_await context_();
  const auto org = organizationOf(ctx);
  std::vector<JobFormSubmission> out;
  if (!org) co_return out;
  const Json rows = rowsOf(co_await ctx.client->from("job_form_submissions")
                               .select("*")
                               .eq("organization_id", *org)
                               .eq("job_id", jobId)
                               .list());
  for (const auto& row : rows) out.push_back(JobFormSubmission::fromMap(row));
  co_return out;
}

base::Future<std::vector<JobFormSubmission>> JobFormService::submissionsForJob(std::int64_t jobId) {
  try {
    co_return co_await fetchSubmissionsForJob(jobId);
  } catch (...) {
    base::debugConsole("JobFormService.submissionsForJob: " +
                       base::describeError(std::current_exception()));
    co_return std::vector<JobFormSubmission>{};
  }
}

base::Future<JobFormSaveResult> JobFormService::save(std::int64_t jobId, std::string templateId,
                                                     Json responses, bool submit,
                                                     std::optional<std::string> signatureName,
                                                     std::optional<std::string> signatureData) {
  // The context is fetched inside the try as well, so its failure also becomes a result.
  try {
    SyncContext ctx = co_await context_();
    const Json params = {
        {"p_job_id", jobId},
        {"p_template_id", templateId},
        {"p_responses", responses.is_object() ? responses : Json::object()},
        {"p_status", submit ? "submitted" : "draft"},
        {"p_signature_name", signatureName ? Json(*signatureName) : Json()},
        {"p_signature_data", signatureData ? Json(*signatureData) : Json()},
    };
    const Json reply = co_await ctx.client->rpc("save_job_form", params);
    // A refusal with its list of problems also arrives as an object and is read by fromMap. Only a
    // reply of another shape, such as null, gets the general text below.
    if (reply.is_object()) co_return JobFormSaveResult::fromMap(reply);
    JobFormSaveResult failed;
    failed.error = "Could not save.";
    co_return failed;
  } catch (...) {
    const std::string error = base::describeError(std::current_exception());
    base::debugConsole("JobFormService.save: " + error);
    JobFormSaveResult failed;
    failed.error = error;
    co_return failed;
  }
}

}  // namespace app
