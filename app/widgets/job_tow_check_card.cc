/*
 * Loads the fleet and the job's stored plan once, lets the user change truck, trailer and weight,
 * and writes the three back as one plan. The choices live in the state object, and the verdict is
 * worked out afresh from them on each build, so it cannot lag behind an edit. Loading has to
 * finish first, because it supplies both the vehicles that the choices are looked up in and the
 * backend job id that saving needs. Weight text goes through one set of number rules for the
 * field, the verdict and the save.
 */
#include "app/widgets/job_tow_check_card.h"

#include <memory>
#include <vector>

#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/roadside/tow_rules.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// The loaded weight in whole pounds, its thousands grouped or not ("7,500").
const NumberRules kTowWeight{.kind = NumberKind::integer, .thousands = true};

// Uses the same rules as the form field, so the verdict and the save agree with what the field
// accepts: "7,500" gives 7500, while "7.5" and empty text give none.
std::optional<std::int64_t> towWeightOf(const std::string& text) {
  if (const auto v = readNumber(text, kTowWeight)) return static_cast<std::int64_t>(*v);
  return std::nullopt;
}

namespace {

class JobTowCheck : public StatefulWidget {
 public:
  explicit JobTowCheck(JobTowCheckCardProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  JobTowCheckCardProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds everything that changes; props are read from the widget, the job id when loading and the
// read-only flag on each build.
class JobTowCheckState : public State<JobTowCheck> {
 public:
  // Nobody awaits this task, so _load catches the failures of its reads itself and reports them
  // through error_.
  void initState() override { (void)_load(); }
  void dispose() override {
    // The controller is gone after this, which is why _load checks mounted() before it writes the
    // stored weight.
    weight_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    if (loading_) return LinearProgressIndicator();
    const auto& theme = WexloomTheme::of(context);
    const bool readOnly = widget().props.readOnly;
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    std::vector<Widget> rows = {
        Text("Tow check", {.style = theme.titleMedium()}),
        Text("Confirm the truck is rated for this trailer and the weight this job will tow.",
             {.style = small}),
    };
    // Set only by a failed load. The card is still drawn below it, with an empty fleet.
    if (error_) {
      TextStyle bad = theme.bodyMedium();
      bad.color = theme.error();
      rows.push_back(Text(*error_, {.key = ValueKey("job-tow-error"), .style = bad}));
    }
    // These point into fleet_, which is filled once when loading ends. Whatever is not a trailer
    // counts as a truck.
    const auto trucks = ofKind(false), trailers = ofKind(true);
    rows.push_back(picker("job-tow-truck", "Truck", trucks, truckId_, readOnly,
                          [this](std::optional<std::int64_t> id) { setState([&] { truckId_ = id; }); }));
    rows.push_back(picker("job-tow-trailer", "Trailer", trailers, trailerId_, readOnly,
                          [this](std::optional<std::int64_t> id) {
                            setState([&] { trailerId_ = id; });
                          }));
    if (trailers.empty())
      rows.push_back(Text("Add the trailer under Maintain → Fleet and mark it as a trailer.",
                          {.key = ValueKey("job-tow-no-trailer"), .style = small}));
    // The form wraps the weight alone, so validating it says nothing about the pickers. The empty
    // setState has nothing to store, as the text lives in weight_; it only triggers the build that
    // refreshes the verdict.
    rows.push_back(
        Form({.key = form_,
              .child = NumberFormField(
                  {.key = ValueKey("job-tow-weight"),
                   .controller = weight_,
                   .decoration = {.labelText = "Weight this job will tow (lbs)",
                                  .helperText = "Loaded trailer weight."},
                   .rules = kTowWeight,
                   .enabled = !readOnly,
                   .onChanged = [this](const std::string&) { setState([] {}); }})}));
    rows.push_back(verdictBlock(theme));
    // An empty callback disables the button while a save runs, so a second tap cannot start
    // another.
    if (!readOnly)
      rows.push_back(Align({.alignment = Alignments::centerRight,
                            .child = FilledButton(
                                {.key = ValueKey("job-tow-save"),
                                 .onPressed = saving_ ? std::function<void()>()
                                                      : [this] { (void)_save(); },
                                 .child = Text(saving_ ? "Saving…" : "Save tow check")})}));
    return Card({.child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 10,
                                                    .children = std::move(rows)})})});
  }

 private:
  std::vector<const FleetVehiclesRow*> ofKind(bool trailer) const {
    std::vector<const FleetVehiclesRow*> out;
    for (const auto& row : fleet_)
      if ((row.assetKind() == "trailer") == trailer) out.push_back(&row);
    return out;
  }
  // Null both for no choice and for an id that is not in the loaded fleet; callers treat the two
  // alike.
  const FleetVehiclesRow* byId(std::optional<std::int64_t> id) const {
    if (!id) return nullptr;
    for (const auto& row : fleet_)
      if (row.id() == *id) return &row;
    return nullptr;
  }

  static Widget picker(const char* key, const char* label,
                       const std::vector<const FleetVehiclesRow*>& rows,
                       std::optional<std::int64_t> chosen, bool readOnly,
                       std::function<void(std::optional<std::int64_t>)> onChanged) {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    // With 7 chosen and only 3 and 5 listed, this stays false and the dropdown shows none. Only
    // the display changes: the state keeps 7 until another vehicle is picked.
    bool listed = false;
    for (const auto* row : rows) {
      listed = listed || (chosen && row->id() == *chosen);
      items.push_back({.value = row->id(),
                       .child = Text(row->displayLabel(),
                                     {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    }
    return DropdownButton<std::int64_t>(
        {.key = ValueKey(key),
         // A choice that has left the fleet shows as none.
         .value = listed ? chosen : std::nullopt,
         .items = std::move(items),
         .onChanged = readOnly ? nullptr : std::move(onChanged),
         .decoration = {.labelText = label},
         .isExpanded = true});
  }

  // None means that a vehicle is not chosen or not found. An unreadable weight still gives a
  // verdict, with the weight among what is missing.
  std::optional<TowVerdict> verdict() const {
    const auto* truck = byId(truckId_);
    const auto* trailer = byId(trailerId_);
    if (!truck || !trailer) return std::nullopt;
    // The trailer's specs go before the truck's; both have the same type, so the compiler would
    // not notice a swap.
    return evaluateTow(towWeightOf(weight_->text()), TowSpecs::fromRow(trailer->data()),
                       TowSpecs::fromRow(truck->data()));
  }

  Widget verdictBlock(const WexloomTheme& theme) const {
    const auto v = verdict();
    std::vector<Widget> lines;
    if (!v) {
      lines.push_back(Text("Choose a truck and a trailer.", {.style = theme.bodyMedium()}));
    } else {
      TextStyle heading = theme.titleSmall();
      const char* says = "Ratings are incomplete.";
      heading.color = theme.secondaryText();
      // Problems outrank gaps: a tow already over one rating is refused even if other ratings are
      // not on file.
      if (!v->problems.empty()) {
        says = "Not rated for this tow.";
        heading.color = theme.error();
      } else if (v->confirmed()) {
        says = "Rated for this trailer and this load.";
        heading.color = theme.success();
      }
      lines.push_back(Text(says, {.style = heading}));
      TextStyle problem = theme.bodySmall();
      problem.color = theme.error();
      // Both lists are shown, so a refused tow also names the ratings still to be filled in.
      for (const auto& text : v->problems) lines.push_back(Text(text, {.style = problem}));
      for (const auto& text : v->missing) lines.push_back(Text(text, {.style = theme.bodySmall()}));
    }
    return Column({.key = ValueKey("job-tow-verdict"),
                   .crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = std::move(lines)});
  }

  // Collects into locals and applies them in a single setState, so no build sees a fleet without
  // its plan.
  Task<> _load() {
    std::vector<FleetVehiclesRow> fleet;
    std::optional<std::int64_t> jobId;
    std::optional<JobTowPlan> plan;
    bool failed = false;
    // The reads share one try: if the plan cannot be read, the fleet already fetched is dropped
    // too and the same message appears.
    try {
      fleet = co_await FleetVehicleService::instance().listFleet();
      if (const std::string& id = widget().props.jobId; !id.empty()) {
        jobId = co_await JobIdResolver::instance().supabaseJobIdFromLocalJobId(id);
        if (jobId) plan = co_await JobTowService::instance().forJob(*jobId);
      }
    } catch (...) {
      failed = true;
    }
    // The card may have left the page during the reads.
    if (!mounted()) co_return;
    setState([&] {
      loading_ = false;
      // Returning here leaves jobId_ unset, so a save after a failed load cannot overwrite the
      // stored plan with empty choices.
      if (failed) {
        error_ = "Could not load the fleet.";
        return;
      }
      fleet_ = std::move(fleet);
      jobId_ = jobId;
      if (plan) {
        truckId_ = plan->towVehicleId;
        trailerId_ = plan->trailerId;
        // Written without grouping, 7500 as "7500"; a plan without a weight leaves the field
        // empty.
        if (plan->towWeightLbs) weight_->setText(std::to_string(*plan->towWeightLbs));
      }
    });
  }

  Task<> _save() {
    // A weight that reads as none would be stored as no weight at all.
    if (auto* form = form_.currentState(); form && !form->validate()) co_return;
    // Past validation, none means that the field was left empty, and it is stored as no weight.
    const auto weight = towWeightOf(weight_->text());
    setState([&] { saving_ = true; });
    std::optional<std::string> failure;
    try {
      // Without a backend id nothing is written and no message appears. Truck and trailer may be
      // none.
      if (jobId_) co_await JobTowService::instance().save(*jobId_, truckId_, trailerId_, weight);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    // Cleared after success and failure alike, so the button works again and the entries stay for
    // another try.
    setState([&] { saving_ = false; });
    if (failure)
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.key = ValueKey("job-tow-snack"),
                    .content = Text("Could not save the tow check: " + *failure)})));
  }

  // ofKind and byId hand out pointers into this vector, so changing it invalidates them.
  std::vector<FleetVehiclesRow> fleet_;
  // jobId_ is the backend's numeric id, resolved from the text id in the props.
  std::optional<std::int64_t> truckId_, trailerId_, jobId_;
  bool loading_ = true, saving_ = false;
  std::optional<std::string> error_;
  std::shared_ptr<TextEditingController> weight_ = TextEditingController::create();
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> JobTowCheck::createState() const {
  return std::make_shared<JobTowCheckState>();
}

}  // namespace

Widget JobTowCheckCard(JobTowCheckCardProps p) { return make<JobTowCheck>(std::move(p)); }

}  // namespace app
