/*
 * Lists the forms that apply to a job, each with the state of its submission, and opens the fill
 * screen on a tap. Backend calls go through a table of functions in which each entry can be
 * replaced on its own, and the fill screen saves through the same table. Loading asks for the
 * templates, then the job's backend id, then the submissions, and puts the results in place
 * together. A form that was saved starts the same load again, so the rows show the new state.
 */
#include "app/widgets/job_forms_section.h"

#include <map>

#include "app/services/forms/job_form_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_form_fill_screen.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

// One instance for the whole process, changed through the returned reference. A replaced function
// stays in force until it is set back.
JobFormsServices& JobFormsServices::overrides() {
  static JobFormsServices s;
  return s;
}

// Fills the gaps in a copy, so the defaults are not written back into the overrides. Callers ask
// for the table anew at each load and save, which is how an override set later takes effect. The
// real services are looked up inside the lambdas, so a replaced entry does not touch its service.
JobFormsServices jobFormsServices() {
  JobFormsServices s = JobFormsServices::overrides();
  if (!s.templatesForJob)
    s.templatesForJob = [](std::optional<std::string> type) {
      return JobFormService::instance().fetchTemplatesForJob(type);
    };
  if (!s.submissionsForJob)
    s.submissionsForJob = [](std::int64_t id) {
      return JobFormService::instance().fetchSubmissionsForJob(id);
    };
  if (!s.supabaseJobId)
    s.supabaseJobId = [](std::string id) {
      return JobIdResolver::instance().supabaseJobIdFromLocalJobId(id);
    };
  if (!s.save)
    s.save = [](std::int64_t jobId, std::string templateId, base::Json responses, bool submit,
                std::optional<std::string> name, std::optional<std::string> data) {
      return JobFormService::instance().save(jobId, templateId, responses, submit, name, data);
    };
  return s;
}

namespace {

using namespace ui;

const Color kSubmittedGreen(0xff43a047);

class JobFormsSectionState : public State<JobFormsSection> {
 public:
  void initState() override { load(); }

  // A rebuild by the parent with the same job and type does not fetch again.
  void didUpdateWidget(const JobFormsSection& old) override {
    if (old.jobId != widget().jobId || old.jobType != widget().jobType) load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) return SizedBoxShrink();
    // Must come before the check for no templates: a failed first load leaves the list empty, and
    // the error would otherwise be hidden as if the job had no forms.
    if (loadError_) return frame(theme, {errorRow(theme)});
    if (templates_.empty()) return SizedBoxShrink();
    std::vector<Widget> rows;
    for (const auto& t : templates_) rows.push_back(row(theme, t));
    return frame(theme, std::move(rows));
  }

 private:
  Widget frame(const WexloomTheme& theme, std::vector<Widget> rows) {
    std::vector<Widget> children = {
        Row({.spacing = 8,
             .children = {Icon(Icons::description, {.size = 20, .color = theme.primary()}),
                          Text("Forms", {.style = theme.titleMedium()})}}),
    };
    for (auto& r : rows) children.push_back(std::move(r));
    return Container(
        {.key = ValueKey("job-forms-card"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 4,
                          .children = std::move(children)})});
  }

  // Reads loadError_ without a check, so it may be called only when an error is set, as build
  // does.
  Widget errorRow(const WexloomTheme& theme) {
    return Row({.spacing = 8,
                .children = {
                    Expanded({.child = Text(*loadError_, {.style = theme.bodyMedium().merge(
                                                              {.color = theme.error()})})}),
                    TextButton({.key = ValueKey("job-forms-retry"),
                                .onPressed = [this] { load(); },
                                .child = Text("Retry")}),
                }});
  }

  // The text goes by the submission found: a date once submitted, "Draft saved" for a draft, and
  // without either the question count, such as "8 fields". A submitted form with no time is dated
  // today. The tap handler holds its own copy of the template, because a reload can replace the
  // list.
  Widget row(const WexloomTheme& theme, const JobFormTemplate& t) {
    const auto found = submissions_.find(t.id);
    const JobFormSubmission* s = found == submissions_.end() ? nullptr : &found->second;
    const bool submitted = s && s->isSubmitted();
    std::string subtitle;
    if (submitted)
      subtitle =
          "Submitted " + dateTimeFormat("yMMMd", s->submittedAt.value_or(base::DateTime::now()));
    else if (s)
      subtitle = "Draft saved";
    else
      subtitle = std::to_string(t.fields.size()) + " fields";
    return ListTile(
        {.key = ValueKey("job-form:" + t.id),
         .leading = submitted
                        ? Icon(Icons::check_circle, {.color = kSubmittedGreen})
                        : Icon(Icons::radio_button_unchecked, {.color = theme.secondaryText()}),
         .title = Text(t.name),
         .subtitle =
             Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
         .trailing = Icon(Icons::chevron_right),
         .dense = true,
         .onTap = [this, t] { open(t); }});
  }

  Task<> load() {
    // The functions and the job id are copied before the first wait, so the later steps ask about
    // the same job even if the widget changes meanwhile.
    const auto services = jobFormsServices();
    const std::string jobId = widget().jobId;
    try {
      auto templates = co_await services.templatesForJob(widget().jobType);
      std::optional<std::int64_t> backendId;
      std::vector<JobFormSubmission> submissions;
      // Without templates there is nothing to list, so the other two calls are skipped.
      if (!templates.empty()) {
        backendId = co_await services.supabaseJobId(jobId);
        // A job with no backend id still gets its templates listed, without submissions.
        if (backendId) submissions = co_await services.submissionsForJob(*backendId);
      }
      // One update for all the fields, so a rebuild does not pair the templates of one load with
      // the submissions of another.
      setState([&] {
        templates_ = std::move(templates);
        backendId_ = backendId;
        submissions_.clear();
        // A later row of the same template replaces an earlier one.
        for (auto& s : submissions) submissions_[s.templateId] = std::move(s);
        loading_ = false;
        loadError_.reset();
        loaded_ = true;
      });
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      // A reload that fails keeps what the card shows.
      setState([&] {
        loading_ = false;
        if (!loaded_) loadError_ = "Could not load forms: " + error;
      });
    }
  }

  // Filling a form needs the backend id, as answers are saved under it, so without one a tap only
  // shows a message.
  Task<> open(JobFormTemplate t) {
    if (!backendId_) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(kSyncJobBeforeForms), .duration = std::chrono::seconds(4)})));
      co_return;
    }
    std::optional<JobFormSubmission> existing;
    // Copied out of the map, since a reload may clear the map while the fill screen is open.
    if (auto it = submissions_.find(t.id); it != submissions_.end()) existing = it->second;
    const auto saved = co_await openJobFormFillScreen(context(), *backendId_, t, existing);
    // Going back gives no value, which counts as not saved and causes no reload.
    if (saved.value_or(false)) load();
  }

  std::vector<JobFormTemplate> templates_;
  // Keyed by template id, with at most one submission for each template.
  std::map<std::string, JobFormSubmission> submissions_;
  std::optional<std::int64_t> backendId_;
  // True only until the first load ends. Reloads do not set it again, so the card stays in place
  // while they run.
  bool loading_ = true;
  // Set by the first successful load and not reset, which decides whether a later failure may show
  // an error.
  bool loaded_ = false;
  std::optional<std::string> loadError_;
};

}  // namespace

JobFormsSection::JobFormsSection(std::string id, std::optional<std::string> type, ui::Key key)
    : ui::StatefulWidget(std::move(key)), jobId(std::move(id)), jobType(std::move(type)) {}

std::shared_ptr<ui::StateBase> JobFormsSection::createState() const {
  return std::make_shared<JobFormsSectionState>();
}

ui::Widget jobFormsSection(std::string jobId, std::optional<std::string> jobType, ui::Key key) {
  return std::make_shared<JobFormsSection>(std::move(jobId), std::move(jobType), std::move(key));
}

}  // namespace app
