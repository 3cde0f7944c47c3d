// Job form templates and the filled forms of jobs, read and written on the backend only. A
// filled form is written only through save_job_form, which checks it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_form.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class JobFormService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own: the backend client in force and the current organization (the signed-in
  // user's context, else the app state's).
  static JobFormService& instance();
  explicit JobFormService(ContextSource context);

  // Empty on any failure (logged).
  base::Future<std::vector<JobFormTemplate>> listTemplates(bool activeOnly = false);
  // The active templates offered on a job of that type, in listTemplates' order.
  base::Future<std::vector<JobFormTemplate>> templatesForJob(
      std::optional<std::string> jobType = std::nullopt);
  // The new id; none without an organization. Backend errors reach the caller.
  base::Future<std::optional<std::string>> createTemplate(JobFormTemplate tmpl);
  base::Future<void> updateTemplate(JobFormTemplate tmpl);
  base::Future<void> deleteTemplate(std::string templateId);
  // Empty on any failure (logged).
  base::Future<std::vector<JobFormSubmission>> submissionsForJob(std::int64_t jobId);
  // Never fails: a failure is ok false with its text.
  base::Future<JobFormSaveResult> save(std::int64_t jobId, std::string templateId,
                                       base::Json responses, bool submit,
                                       std::optional<std::string> signatureName,
                                       std::optional<std::string> signatureData);

  // As templatesForJob and submissionsForJob, but a failure reaches the caller, for a screen
  // that tells a failed load from an empty one.
  base::Future<std::vector<JobFormTemplate>> fetchTemplatesForJob(
      std::optional<std::string> jobType);
  base::Future<std::vector<JobFormSubmission>> fetchSubmissionsForJob(std::int64_t jobId);

 private:
  base::Future<std::vector<JobFormTemplate>> fetchTemplates(bool activeOnly);
  ContextSource context_;
};

}  // namespace app
