// The full-screen fill screen of one form template on one job: the template's questions as inputs
// by field type, optionally a signer's name and a drawn signature, saved as a draft or submitted.
// The backend checks a submission; its problems are listed at the top.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/models/job_form.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

class JobFormFillScreen : public ui::StatefulWidget {
 public:
  JobFormFillScreen(std::int64_t jobId, JobFormTemplate tmpl,
                    std::optional<JobFormSubmission> existing, ui::Key key = {});
  std::int64_t jobId;
  JobFormTemplate tmpl;
  std::optional<JobFormSubmission> existing;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Pushes the screen as a page; true once the form was saved, none when the user went back.
base::Future<std::optional<bool>> openJobFormFillScreen(ui::BuildContext& context,
                                                        std::int64_t jobId, JobFormTemplate tmpl,
                                                        std::optional<JobFormSubmission> existing);

}  // namespace app
