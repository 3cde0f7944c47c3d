/*
 * Shows the sheet that creates a job or edits a stored one, and saves what was entered. Opening it
 * loads clients, quick picks and shop locations; for an edit the stored row, its vehicles, service
 * place and steps are then laid over those defaults. The fields keep their values in text
 * controllers and state members, from which record() takes one snapshot for the save. Saving
 * checks permission, a failed load, the form and the job id in that order, and closes the sheet
 * with true once saveJobSheet has returned without throwing.
 */
#include "app/jobs/create_job_sheet.h"

#include <exception>
#include <vector>
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/create_job_sheet_state.h"
#include "app/jobs/job_sheet_header.h"
#include "app/jobs/job_sheet_save.h"
#include "app/jobs/job_sheet_services.h"
#include "app/jobs/job_sheet_values.h"
#include "app/services/clients/client_location_service.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"
#include "app/services/sync/sync_context.h"
#include "app/services/tasks/job_task_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/section_header.h"
#include "app/widgets/job_planned_materials_section.h"
#include "app/widgets/job_resource_picker.h"
#include "app/widgets/job_tasks_editor.h"
#include "app/widgets/next_opening_button.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;
using namespace job_sheet_detail;

CreateJobSheet::CreateJobSheet(std::optional<std::string> existingJobId, Key key)
    : StatefulWidget(std::move(key)), existingJobId(std::move(existingJobId)) {}

void CreateJobSheetState::initState() {
  // Taken before the loads start, because _loadClients already asks services_ for the next job id.
  services_ = JobSheetServices::current();
  titleController_ = TextEditingController::create();
  descriptionController_ = TextEditingController::create();
  accessNotesController_ = TextEditingController::create();
  dispatcherNotesController_ = TextEditingController::create();
  estimatedHoursController_ = TextEditingController::create();
  jobIdController_ = TextEditingController::create();
  // Neither load is awaited, so the sheet is built while they run and each one brings its results
  // in through its own setState.
  _loadClients();
  _loadResourceCatalog();
}

// While loading_ is set the header gets an empty save function and a spinner stands in for the
// form. saveSteps depends on this, as it dereferences the state behind formKey_, which exists only
// when the form is built.
Widget CreateJobSheetState::build(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  return Container({
      .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                  .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
      .clipBehavior = Clip::antiAlias,
      .child = Column({
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .children = {Center(Container(
                           {.decoration = BoxDecoration{.color = theme.alternate(),
                                                        .borderRadius = BorderRadius::circular(2)},
                            .width = 40,
                            .height = 4,
                            .margin = EdgeInsets::symmetric(0, 10)})),
                       make<JobSheetHeader>(
                           _isEditing() ? "Edit job" : "New Job",
                           [this] { Navigator::pop(this->context(), false); },
                           loading_ ? std::function<void()>()
                                    : std::function<void()>([this] { _save(); }),
                           saving_, "Save Job"),
                       Divider({.height = 1}),
                       Expanded({.child = loading_ ? Center(CircularProgressIndicator(
                                                         {.key = ValueKey("sheet-loading"),
                                                          .color = kBrandGreen}))
                                                   : form(context)})},
      }),
  });
}

// Returned by value, so a field can add its own icons to the result without changing how the
// others look.
InputDecoration CreateJobSheetState::decoration(BuildContext& context, std::string hint) const {
  const auto& theme = WexloomTheme::of(context);
  return {.hintText = std::move(hint),
          .filled = true,
          .fillColor = theme.secondaryBackground(),
          .borderRadius = BorderRadius::circular(10),
          .isDense = true};
}

Widget CreateJobSheetState::label(BuildContext& context, const std::string& text) const {
  const auto& theme = WexloomTheme::of(context);
  return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 6),
                  .child = Text(text, {.style = theme.bodyMedium().merge({.fontWeight = 600})})});
}

Widget CreateJobSheetState::_sectionHeader(BuildContext&, Color colour, IconData icon,
                                           const std::string& subtitle,
                                           const std::string& title) const {
  return TintedSectionHeader(
      {.colour = colour, .icon = icon, .title = title, .subtitle = subtitle});
}

// Builds the list of sections afresh on every rebuild, so a section appears or goes as the state
// it depends on changes. What the user typed survives because it lives in the controllers made in
// initState and not in the widgets.
Widget CreateJobSheetState::form(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> children;
  // The banner goes first so it stands at the top of the form. saveSteps sets error_ and clears it
  // once a later attempt gets past the job id check.
  if (error_) {
    children.push_back(Container({
        .key = ValueKey("sheet-error"),
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = kBannerBackground,
                                    .border = Border::all({.color = kBannerBorder}),
                                    .borderRadius = BorderRadius::circular(10)},
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
        .child = Text(*error_, {.style = theme.bodyMedium().merge({.color = kBannerText})}),
    }));
  }

  if (!quickPicks_.empty()) {
    children.push_back(quickPickStrip(context));
    children.push_back(Divider({.height = 20}));
  }

  children.push_back(label(context, "Client *"));
  children.push_back(clientField(context));
  // Places and vehicles belong to a client, so neither section makes sense before one is chosen.
  // The vehicle section also needs _showVehicles to agree.
  if (selectedClient_) children.push_back(serviceLocationSection(context));
  if (_showVehicles() && selectedClient_) children.push_back(vehicleSection(context));

  // An empty list also covers the case where the shop locations could not be loaded, so the sheet
  // stays usable without the field.
  if (!shopLocations_.empty()) {
    children.push_back(label(context, "Shop location"));
    children.push_back(shopLocationField(context));
  }

  children.push_back(label(context, "Job ID *"));
  children.push_back(jobIdField(context));
  // The hint speaks of editing the id, which holds for a new job alone, since the field is
  // read-only for a stored one.
  if (!_isEditing()) {
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(4, 4, 0, 0),
         .child = Text("Auto-fills the next ID. Edit to match your numbering system.",
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
  }

  children.push_back(label(context, "Job name (optional)"));
  children.push_back(
      TextFormField({.key = ValueKey("job-name-field"),
                     .controller = titleController_,
                     .decoration = decoration(
                         context, "e.g. HVAC tune-up \u2014 leave blank to use client + date")}));

  children.push_back(label(context, "Description"));
  children.push_back(TextFormField({.key = ValueKey("description-field"),
                                    .controller = descriptionController_,
                                    .decoration = decoration(context, "Work to be done\u2026"),
                                    .maxLines = 2,
                                    .minLines = 2}));

  children.push_back(label(context, "Scheduled date & time *"));
  // The controller is made anew on each build so the text follows scheduledDate_. That costs
  // nothing here because the field is read-only and has no typed text or cursor to lose.
  children.push_back(
      TextField({.key = ValueKey("scheduled-field"),
                 .controller = TextEditingController::create(scheduledDateText(scheduledDate_)),
                 .decoration =
                     [&] {
                       auto d = decoration(context, "");
                       d.prefixIcon = Icon(Icons::calendar_today, {.size = 18});
                       return d;
                     }(),
                 .readOnly = true,
                 .onTap = [this] { _pickDateTime(); }}));

  // The hours are passed as a function and read when the button asks for them, so a number typed
  // since the last build counts. The resources and the earliest start are values of this build and
  // change through setState.
  children.push_back(
      Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
               .child = NextOpeningButton(
                   {.key = ValueKey("next-opening"),
                    .resources = assignedResources_,
                    .estimatedHours =
                        [this] { return parseEstimatedHours(estimatedHoursController_->text()); },
                    .earliestStart = scheduledDate_,
                    .onUse =
                        [this](NextOpening o) {
                          // The opening goes into the sheet's state and reaches the job with the
                          // save, through usedOpening_ in record(). Hence there is nothing to wait
                          // for and the button gets a finished future.
                          useOpening(std::move(o));
                          return base::readyFuture();
                        }})}));

  children.push_back(Row({
      .crossAxisAlignment = CrossAxisAlignment::start,
      .spacing = 12,
      .children = {Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .children = {label(context, "Job type"),
                                                           jobTypeField(context)}})}),
                   Expanded({.child = Column(
                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = {label(context, "Status"), statusField(context)}})})},
  }));

  children.push_back(label(context, "Estimated hours"));
  children.push_back(TextFormField({.key = ValueKey("hours-field"),
                                    .controller = estimatedHoursController_,
                                    .decoration = decoration(context, "e.g. 2.5")}));

  // The switch and the whole row both change the setting. The switch passes its new value, while a
  // tap on the row has none to pass and flips the current one.
  children.push_back(Padding({
      .padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
      .child = ListTile({
          .key = ValueKey("homeowner-verification"),
          .leading = Icon(kVerifiedUserIcon, {.color = kBrandGreen}),
          .title = Text("Homeowner verification"),
          .subtitle = Text("Tech must confirm homeowner or authorized adult on site. Default "
                           "comes from Job Quick Picks.",
                           {.style = theme.bodySmall()}),
          .trailing = Switch(
              {.key = ValueKey("homeowner-switch"),
               .value = homeownerVerification_,
               .onChanged = [this](bool v) { setState([&] { homeownerVerification_ = v; }); },
               .activeColor = kBrandGreen}),
          .onTap = [this] { setState([&] { homeownerVerification_ = !homeownerVerification_; }); },
      }),
  }));

  children.push_back(workPlan(context));

  children.push_back(_sectionHeader(context, kAmber, kLockIcon,
                                    "Gate codes, alarm codes, key location, parking \u2014 shown "
                                    "to the tech.",
                                    "Access & Entry Notes"));
  children.push_back(TextFormField(
      {.key = ValueKey("access-notes-field"),
       .controller = accessNotesController_,
       .decoration = decoration(context,
                                "e.g. Gate code: #1234 \u00b7 Alarm: 5678 (panel in garage) "
                                "\u00b7 Park on left side"),
       .style = theme.bodyMedium().merge({.color = kDarkAmber}),
       .maxLines = 3,
       .minLines = 3}));

  children.push_back(_sectionHeader(context, kBlue, kHeadsetIcon,
                                    "Internal notes for the team. Not shown on the client portal.",
                                    "Dispatcher / Intake Notes"));
  children.push_back(TextFormField(
      {.key = ValueKey("dispatcher-notes-field"),
       .controller = dispatcherNotesController_,
       .decoration = decoration(context,
                                "e.g. Customer prefers morning visits \u00b7 Billing to HOA "
                                "\u00b7 Check AC first"),
       .maxLines = 3,
       .minLines = 3}));
  children.push_back(SizedBox({.height = 24}));

  // One Form around the whole column lets a single validate() call in saveSteps run the client and
  // the job id validators together.
  return SingleChildScrollView({
      .key = ValueKey("sheet-form"),
      .padding = EdgeInsets::fromLTRB(16, 12, 16, 16),
      .child = Form({.key = formKey_,
                     .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .children = std::move(children)})}),
  });
}

// A read-only text field that serves as a button for the client picker. With a client chosen its
// icon clears the choice, otherwise search and arrow icons invite a tap.
Widget CreateJobSheetState::clientField(BuildContext& context) {
  auto d = decoration(context, "Tap to search or add client\u2026");
  if (selectedClient_) {
    d.suffixIcon = IconButton({.key = ValueKey("client-clear"),
                               .onPressed = [this] { clearClient(); },
                               .tooltip = "Clear",
                               .child = Icon(Icons::close, {.size = 18})});
  } else {
    d.prefixIcon = Icon(Icons::search, {.size = 18});
    d.suffixIcon = Icon(kArrowDropDown);
  }
  return TextFormField({
      .key = ValueKey("client-field"),
      .controller = TextEditingController::create(
          selectedClient_ ? _clientDisplayName(*selectedClient_) : ""),
      .decoration = std::move(d),
      .readOnly = true,
      .validator = [this](const std::string&) -> std::optional<std::string> {
        // The check looks at the chosen client and ignores the field's text, so a client whose
        // display name came out blank still passes.
        if (!selectedClient_) return kPleaseSelectClient;
        return std::nullopt;
      },
      .onTap = [this] { _openClientPicker(); },
  });
}

Widget CreateJobSheetState::jobIdField(BuildContext& context) {
  auto d = decoration(context, "e.g. JOB006");
  // An existing job keeps its id: its steps, materials, sessions and backend row are kept
  // under it.
  if (!_isEditing()) {
    // During a running suggestion the button has an empty handler and shows a spinner.
    // _suggestJobId has its own guard as well, for the calls that do not come from this button.
    d.suffixIcon = IconButton({
        .key = ValueKey("suggest-job-id"),
        .onPressed = suggestingId_ ? std::function<void()>()
                                   : std::function<void()>([this] { _suggestJobId(); }),
        .tooltip = "Suggest next ID",
        .child = suggestingId_ ? SizedBox({.width = 18,
                                           .height = 18,
                                           .child = CircularProgressIndicator({.strokeWidth = 2})})
                               : Icon(Icons::refresh),
    });
  }
  // The validator runs in edit mode too, though the field cannot be changed there, so a stored id
  // has to satisfy validateJobId like a new one.
  return TextFormField({
      .key = ValueKey("job-id-field"),
      .controller = jobIdController_,
      .decoration = std::move(d),
      .readOnly = _isEditing(),
      .validator = [](const std::string& text) { return validateJobId(text); },
  });
}

Widget CreateJobSheetState::jobTypeField(BuildContext& context) {
  std::vector<DropdownMenuItem<std::string>> items;
  for (const auto& t : jobSheetJobTypes()) items.push_back({t, Text(t)});
  return DropdownButton<std::string>({
      .key = ValueKey("job-type"),
      .value = jobType_,
      .items = std::move(items),
      .onChanged =
          [this](std::optional<std::string> v) {
            // jobType_ is a plain string with no empty choice, so a callback without a value
            // leaves the current type alone.
            if (v) setState([&] { jobType_ = *v; });
          },
      .decoration = decoration(context, ""),
      .isExpanded = true,
  });
}

Widget CreateJobSheetState::statusField(BuildContext& context) {
  std::vector<DropdownMenuItem<std::string>> items;
  // The raw status is the value and jobStatusLabel gives just the visible text. What is stored and
  // compared stays the raw form.
  for (const auto& s : jobSheetStatuses()) items.push_back({s, Text(jobStatusLabel(s))});
  return DropdownButton<std::string>({
      .key = ValueKey("status"),
      .value = status_,
      .items = std::move(items),
      .onChanged =
          [this](std::optional<std::string> v) {
            if (v) setState([&] { status_ = *v; });
          },
      .decoration = decoration(context, ""),
      .isExpanded = true,
  });
}

// The dropdown works with location ids, while the state keeps a copy of the whole row, so the
// choice is looked up again by id. No id means the Unassigned entry and clears the choice; an id
// that is not in the list changes nothing.
Widget CreateJobSheetState::shopLocationField(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<DropdownMenuItem<std::int64_t>> items;
  for (const auto& l : shopLocations_)
    items.push_back(
        {l.id(), Text(l.displayLabel(), {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
  return Column({
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {DropdownButton<std::int64_t>({
                       .key = ValueKey("shop-location"),
                       .value = selectedShopLocation_
                                    ? std::optional<std::int64_t>(selectedShopLocation_->id())
                                    : std::nullopt,
                       .items = std::move(items),
                       .onChanged =
                           [this](std::optional<std::int64_t> id) {
                             setState([&] {
                               if (!id) {
                                 selectedShopLocation_.reset();
                                 return;
                               }
                               for (const auto& l : shopLocations_)
                                 if (l.id() == *id) selectedShopLocation_ = l;
                             });
                           },
                       .hint = Text("Which shop / yard\u2026"),
                       .decoration = decoration(context, ""),
                       .isExpanded = true,
                       .noValue = Text("Unassigned"),
                   }),
                   Padding({.padding = EdgeInsets::fromLTRB(4, 4, 0, 0),
                            .child = Text("Links this job to a site for invoice address/phone.",
                                          {.style = theme.bodySmall().merge(
                                               {.color = theme.secondaryText()})})})},
  });
}

// An empty string stands for no client, so callers can compare ids without testing selectedClient_
// first.
std::string CreateJobSheetState::chosenClientId() const {
  return selectedClient_ ? trimmedText(selectedClient_->clientId()) : std::string();
}

void CreateJobSheetState::showHint(const std::string& message) {
  (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(message)}));
}

// Collects everything in locals and touches the state in one setState at the end, so the form does
// not appear half filled. The five loads share one try block: if one throws, the results of all
// five are dropped.
Task<> CreateJobSheetState::_loadClients() {
  std::vector<GetClientsRow> clients;
  std::vector<std::string> picks;
  bool homeownerDefault = false;
  std::string suggestion;
  std::string trade = "general";
  std::exception_ptr failure;
  try {
    auto& quickPicks = QuickPickService::instance();
    // All five loads are started before the first co_await, so they overlap and the wait is about
    // that of the slowest and not the sum of all.
    auto clientsLoad = SQLiteManager::instance().getClients("");
    auto picksLoad = quickPicks.getQuickPicks();
    auto homeownerLoad = quickPicks.getRequireHomeownerVerification();
    // An edit gets a finished empty string, which lets the awaits below stay the same for both
    // modes. It is not written to the id field.
    auto suggestionLoad = _isEditing() ? base::Future<std::string>::ready(std::string())
                                       : services_.suggestNextJobId();
    auto tradeLoad = quickPicks.getPrimaryTrade();
    clients = co_await clientsLoad;
    picks = co_await picksLoad;
    homeownerDefault = co_await homeownerLoad;
    suggestion = co_await suggestionLoad;
    trade = co_await tradeLoad;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLogger::error(kTag, "Failed to load clients", failure);
    setState([&] {
      loading_ = false;
      // Saving an edit without the stored job would put defaults over it.
      if (_isEditing()) loadFailed_ = true;
    });
    // The throw skipped the code that fills in the suggested id, even if that load had succeeded.
    // A new job can still be saved after this failure, so the id is asked for again on its own.
    if (!_isEditing()) _suggestJobId();
    co_return;
  }

  std::vector<OrganizationLocationsRow> locations;
  try {
    // Shop locations have a try block of their own because they are optional. On failure the list
    // stays empty, the field is hidden and the rest of the sheet loads as usual.
    locations = co_await OrganizationLocationService::instance().listActive();
  } catch (...) {
    AppLogger::warn(kTag, "Shop locations unavailable", errorText(std::current_exception()));
  }
  std::optional<OrganizationLocationsRow> defaultLocation;
  // The first primary location wins, and without one the first in the list is taken. For example
  // A, B (primary), C (primary) gives B, three without a mark give A, and an empty list gives no
  // choice.
  for (const auto& l : locations)
    if (!defaultLocation && l.isPrimary().value_or(false)) defaultLocation = l;
  if (!defaultLocation && !locations.empty()) defaultLocation = locations.front();

  // defaultLocation is a copy of its row, so moving the list into shopLocations_ does not affect
  // it.
  setState([&] {
    clients_ = std::move(clients);
    quickPicks_ = std::move(picks);
    trade_ = trade;
    // Derived from trade_, so it has to follow the assignment above it.
    taskChips_ = TradeConfig::taskChipsFor(trade_);
    homeownerVerification_ = homeownerDefault;
    // Skipped for an edit, where the suggestion is empty and would blank the field.
    if (!_isEditing()) jobIdController_->setText(suggestion);
    shopLocations_ = std::move(locations);
    selectedShopLocation_ = defaultLocation;
    loading_ = false;
  });
  if (_isEditing()) {
    // This comes after the setState because the stored client and shop ids are looked up in
    // clients_ and shopLocations_, which are filled there.
    co_await _loadExistingJob();
  } else if (selectedClient_) {
    co_await _loadVehiclesForSelectedClient(std::nullopt);
  }
}

// Works in three stages: the stored row, then the lists that depend on its client, then the steps.
// A failure of the first or last sets loadFailed_, which makes saveSteps refuse to save.
Task<> CreateJobSheetState::_loadExistingJob() {
  const std::string id = editedJobId();
  std::exception_ptr failure;
  std::optional<sqlite::Row> row;
  try {
    auto rows = co_await SQLiteManager::database()->query(
        "local_jobs", {.where = "job_id = ? OR job_Id = ?", .whereArgs = {id, id}, .limit = 1});
    if (!rows.empty()) row = rows.front();
  } catch (...) {
    failure = std::current_exception();
  }
  // A query that threw and a job that was not found end the same way; the first is logged in
  // addition.
  if (failure || !row) {
    if (failure) AppLogger::error(kTag, "Failed to load job for edit", failure);
    // Without the stored job a save would put the sheet's defaults over it.
    setState([&] { loadFailed_ = true; });
    co_return;
  }
  // An own copy, since the row is read again after the awaits further down.
  const sqlite::Row r = *row;
  // NULL and numbers come out as an empty string, so a missing column clears its field and cannot
  // throw.
  auto text = [&](const char* column) {
    const auto& v = r[column];
    return v.isText() ? v.asText() : std::string();
  };
  // Ids may be stored as real numbers, so those are accepted and cut towards zero: 7.0 gives 7.
  // Text and NULL give no id.
  auto whole = [&](const char* column) -> std::optional<std::int64_t> {
    const auto& v = r[column];
    if (v.isInteger()) return v.asInteger();
    if (v.isReal()) return static_cast<std::int64_t>(v.asReal());
    return std::nullopt;
  };

  std::optional<GetClientsRow> client;
  const std::string clientId = trimmedText(textOf(r["client_id"]));
  // A client id that is not among the loaded clients leaves the choice empty, and the client
  // field's validator then asks for one before the job can be saved.
  if (!clientId.empty())
    for (const auto& c : clients_)
      if (c.clientId() == clientId) {
        client = c;
        break;
      }
  std::optional<OrganizationLocationsRow> shop;
  // With no stored location shop stays empty, and the assignment below replaces the default that
  // _loadClients chose. Opening an old job thus does not give it a shop it did not have.
  if (auto locationId = whole("organization_location_id"))
    for (const auto& l : shopLocations_)
      if (l.id() == *locationId) shop = l;
  const std::optional<std::string> dispatcher =
      r["dispatcher_notes"].isText() ? std::optional(r["dispatcher_notes"].asText()) : std::nullopt;
  const std::optional<std::string> storedTools =
      r["special_tools"].isText() ? std::optional(r["special_tools"].asText()) : std::nullopt;
  const std::optional<std::string> storedResources =
      r["assigned_resources"].isText() ? std::optional(r["assigned_resources"].asText())
                                       : std::nullopt;

  setState([&] {
    // The id is looked for under both spellings of the column and then falls back to the one the
    // sheet was opened with.
    std::string storedId = text("job_id");
    if (storedId.empty()) storedId = text("job_Id");
    if (storedId.empty()) storedId = id;
    jobIdController_->setText(storedId);
    titleController_->setText(text("title"));
    descriptionController_->setText(text("description"));
    accessNotesController_->setText(text("access_notes"));
    dispatcherNotesController_->setText(dispatcher.value_or(""));
    const auto& hours = r["estimated_hours"];
    estimatedHoursController_->setText(hours.isNull() ? "" : numberText(hours));
    // Status, type and date keep the sheet's current values when the row holds nothing readable
    // for them, because the form has no blank state for these three.
    if (r["status"].isText()) status_ = r["status"].asText();
    if (r["job_type"].isText()) jobType_ = r["job_type"].asText();
    if (auto when = scheduledDateFromStored(r["scheduled_date"])) scheduledDate_ = *when;
    selectedClient_ = client;
    selectedShopLocation_ = shop;
    // The current value goes in as the fallback, which at this point is the quick pick default set
    // by _loadClients.
    homeownerVerification_ =
        homeownerVerificationFromStored(r["homeowner_verification"], homeownerVerification_);
    specialTools_ = SpecialToolNeed::decode(storedTools);
    // When special_tools yields nothing, the tools are read from the dispatcher notes, so a job
    // that lists them there still shows them.
    if (specialTools_.empty()) specialTools_ = SpecialToolNeed::fromDocumentation(dispatcher);
    // What the save writes back: the general notes and the assigned resources.
    notes_ = r["notes"].isText() ? std::optional(r["notes"].asText()) : std::nullopt;
    assignedResources_ = QuickPickResources::decodeList(storedResources);
    // Kept apart from the visible choice, because record() writes it back when the vehicle section
    // is not shown.
    storedVehicleId_ = whole("client_vehicle_id");
    storedRow_ = r;
  });

  // Both loads work on selectedClient_, so they have to follow the setState above. The stored
  // service place is applied after them, so what it sets is not replaced by their results.
  co_await _loadVehiclesForSelectedClient(storedVehicleId_);
  co_await _loadLocationsForSelectedClient(false);
  setState([&] { _applyStoredServicePlace(r); });

  std::vector<JobTask> steps;
  try {
    steps = co_await JobTaskService::instance().listForJob(id);
  } catch (...) {
    AppLogger::error(kTag, "Failed to load job for edit", std::current_exception());
    // The drafts would replace steps the sheet never saw.
    setState([&] { loadFailed_ = true; });
    co_return;
  }
  std::vector<JobTaskDraft> drafts;
  // The task id goes along with each draft, which is what ties an edited step to its stored one.
  for (const auto& step : steps)
    drafts.push_back(
        {.title = step.title, .isDone = step.isDone, .notes = step.notes, .taskId = step.taskId});
  setState([&] {
    // The copy has to be made before drafts is moved from in the next line. With no stored steps
    // storedSteps_ becomes empty, while taskDrafts_ keeps the drafts the sheet began with.
    storedSteps_ = drafts;
    if (!drafts.empty()) taskDrafts_ = std::move(drafts);
  });
}

// Writes a stored number the way a person would type it. std::to_string gives a real six decimals,
// so 2.5 arrives as 2.500000 and is cut to 2.5, and 3.0 becomes "3." and then 3. The trimming
// stops at the point, so the zero in 10.0 is kept and the result is 10.
std::string CreateJobSheetState::numberText(const sqlite::Value& v) {
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isReal()) {
    std::string s = std::to_string(v.asReal());
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return v.isText() ? v.asText() : std::string();
}

Task<> CreateJobSheetState::_suggestJobId() {
  // Both the button and a failed _loadClients start this, so a second call during a running one
  // ends here and cannot write a second answer over the first.
  if (suggestingId_) co_return;
  setState([&] { suggestingId_ = true; });
  try {
    auto next = co_await services_.suggestNextJobId();
    // Replaces whatever the field holds at that moment. On failure this line is skipped and the
    // text stays as it is.
    jobIdController_->setText(next);
  } catch (...) {
    AppLogger::warn(kTag, "Job ID suggest failed", errorText(std::current_exception()));
  }
  setState([&] { suggestingId_ = false; });
}

Task<> CreateJobSheetState::_pickDateTime() {
  const auto now = base::DateTime::now();
  auto day =
      co_await showDatePicker(context(), {.initialDate = scheduledDate_,
                                          .firstDate = now.subtract(std::chrono::hours(24 * 365)),
                                          .lastDate = now.add(std::chrono::hours(24 * 730))});
  // Leaving either picker without an answer keeps the old date and opening, since the state is
  // changed only after both have answered.
  if (!day) co_return;
  auto time = co_await showTimePicker(context(), {.initialTime = TimeOfDay::of(scheduledDate_)});
  if (!time) co_return;
  setState([&] {
    // The day comes from the first picker and the time from the second, joined as local time: 3
    // February and 13:00 give that day at one o'clock where the user is.
    scheduledDate_ =
        base::DateTime::local(day->year(), day->month(), day->day(), time->hour, time->minute);
    // A date picked by hand no longer belongs to the opening taken before, so the opening is
    // dropped and record() does not send it with another time.
    usedOpening_.reset();
  });
}

void CreateJobSheetState::showError(const std::string& message) {
  (void)ScaffoldMessenger::of(context()).showSnackBar(
      SnackBar({.content = Text(message),
                .duration = std::chrono::seconds(6),
                .backgroundColor = WexloomTheme::of(context()).error()}));
}

// Gathers the sheet's state into one value without changing anything. The texts go in as typed,
// including spaces around them, so trimming and parsing are left to the code that receives the
// record.
JobSheetRecord CreateJobSheetState::record() const {
  JobSheetRecord r;
  r.jobId = jobIdController_->text();
  r.clientId = selectedClient_ ? selectedClient_->clientId() : std::string();
  r.title = titleController_->text();
  r.description = descriptionController_->text();
  r.status = status_;
  r.jobType = jobType_;
  r.scheduledDate = scheduledDate_;
  r.estimatedHours = estimatedHoursController_->text();
  // The form has no field for the general notes. They pass through from the stored row, so that
  // saving an edit does not erase them.
  r.notes = notes_;
  r.accessNotes = accessNotesController_->text();
  r.dispatcherNotes = dispatcherNotesController_->text();
  r.homeownerVerification = homeownerVerification_;
  // Without the vehicle section the stored vehicle stays as it was.
  r.clientVehicleId =
      _showVehicles() ? (selectedVehicle_ ? std::optional(selectedVehicle_->id()) : std::nullopt)
                      : storedVehicleId_;
  // With no shop chosen the id stays unset, which is how the Unassigned entry reaches the save.
  if (selectedShopLocation_) r.organizationLocationId = selectedShopLocation_->id();
  r.servicePlace = _selectedServicePlace();
  r.assignedResources = assignedResources_;
  r.specialTools = specialTools_;
  r.taskDrafts = taskDrafts_;
  r.plannedMaterials = plannedMaterials_;
  r.usedOpening = usedOpening_;
  return r;
}

Task<> CreateJobSheetState::_save() {
  // A second press before the button shows as disabled starts nothing.
  if (saving_) co_return;
  setState([&] { saving_ = true; });
  co_await saveSteps();
  // Every early return in saveSteps comes back to this line, so the button works again after a
  // failed check as well as after a failed save.
  setState([&] { saving_ = false; });
}

// Does the checks and the save, and leaves saving_ to its caller. The cheap local checks come
// first, and the id check, which has to wait for an answer, runs once the form is valid.
Task<> CreateJobSheetState::saveSteps() {
  if (!RecordEditGate::allow(context(), AppArea::navJobs, "jobs")) co_return;
  if (loadFailed_) {
    setState([&] { error_ = kJobNotLoaded; });
    co_return;
  }
  if (!formKey_.currentState()->validate()) co_return;
  // The id is compared without surrounding spaces, so "JOB006 " counts as taken when JOB006
  // exists.
  const std::string jobId = trimmedText(jobIdController_->text());

  // Carries an exception from the id check or from the save to the shared handling below. If the
  // check throws, saving is skipped, because it is not known whether the id is free.
  std::exception_ptr failure;
  // An edit that keeps its id skips the check, as the job's own row would make the id look taken.
  if (!_isEditing() || jobId != editedJobId()) {
    bool taken = false;
    try {
      taken = co_await services_.isJobIdTaken(jobId);
    } catch (...) {
      failure = std::current_exception();
    }
    if (taken) {
      setState([&] { error_ = jobIdInUseText(jobId); });
      co_return;
    }
  }
  // The message of an earlier attempt goes before the new one starts, so a banner seen afterwards
  // belongs to this attempt.
  setState([&] { error_.reset(); });

  JobSheetSaveOutcome outcome;
  if (!failure) {
    try {
      // record() is evaluated for this call, so later typing does not change what is being saved.
      // The row and steps as loaded go along, next to the values now on the sheet.
      outcome = co_await saveJobSheet({.record = record(),
                                       .editing = _isEditing(),
                                       .editedJobId = editedJobId(),
                                       .storedRow = storedRow_,
                                       .storedSteps = storedSteps_,
                                       .services = services_});
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    AppLogger::error(kTag, "Save failed", failure);
    const std::string message = saveFailureMessage(failure, jobId);
    // The message is shown twice because the banner stands at the top of the form and may be
    // scrolled out of view. The sheet stays open with its entries, so the user can try again.
    setState([&] { error_ = message; });
    showError(message);
    co_return;
  }
  // A message in the outcome does not count as a failure: it is shown and the sheet closes with
  // true all the same.
  if (outcome.message) showError(*outcome.message);
  closeWith(true);
}

// Closes this sheet and not whatever is on top. If another route was opened above it while the
// save ran, pop would close that one and hand it the result, so the sheet's own route is removed
// by name instead.
void CreateJobSheetState::closeWith(bool result) {
  auto* route = ModalRoute::of(context());
  if (!route || route->isCurrent()) {
    Navigator::pop(context(), result);
    return;
  }
  Navigator::of(context()).removeRoute(route, result);
}

std::shared_ptr<StateBase> CreateJobSheet::createState() const {
  return std::make_shared<CreateJobSheetState>();
}

// The result is true after a save and false when the header's cancel closes the sheet; it is empty
// when the sheet is dismissed without a result.
base::Future<std::optional<bool>> CreateJobSheet::show(BuildContext& context,
                                                       std::optional<std::string> existingJobId) {
  return showModalBottomSheet<bool>(
      context, {.builder =
                    [existingJobId](BuildContext&) {
                      return makeModalSheetSafeArea(
                          {.child = make<CreateJobSheet>(existingJobId), .fixedHeight = true});
                    },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

}  // namespace app
