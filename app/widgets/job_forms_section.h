// The forms card of the job page: the organization's form templates that apply to the job, each
// with the state of its filled form on this job, and the fill screen it opens for one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_form.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

class JobFormsSection : public ui::StatefulWidget {
 public:
  // jobId: the job's business id; jobType: its `job_type`, which picks the templates offered.
  explicit JobFormsSection(std::string jobId, std::optional<std::string> jobType = std::nullopt,
                           ui::Key key = {});
  std::string jobId;
  std::optional<std::string> jobType;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget jobFormsSection(std::string jobId, std::optional<std::string> jobType = std::nullopt,
                           ui::Key key = {});

// What the card and the fill screen read and write, process-wide; an empty member uses the app's
// own service. Tests fill members and clear them afterwards.
struct JobFormsServices {
  // Fails when the templates cannot be read.
  std::function<base::Future<std::vector<JobFormTemplate>>(std::optional<std::string> jobType)>
      templatesForJob;
  // Fails when the submissions cannot be read.
  std::function<base::Future<std::vector<JobFormSubmission>>(std::int64_t jobId)> submissionsForJob;
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> supabaseJobId;
  std::function<base::Future<JobFormSaveResult>(
      std::int64_t jobId, std::string templateId, base::Json responses, bool submit,
      std::optional<std::string> signatureName, std::optional<std::string> signatureData)>
      save;

  static JobFormsServices& overrides();
};

// The overrides with every empty member filled by the app's own service.
JobFormsServices jobFormsServices();

inline constexpr const char* kSyncJobBeforeForms =
    "Sync this job to the cloud before filling in forms.";

}  // namespace app
