/*
 * Shows and saves the form used both to create a new estimate and to edit a stored one. On start
 * it loads rates, the catalog, quick picks and host vehicle policy, and then, for an edit, the
 * stored estimate; that order matters because filling the form reads the catalog and quick picks.
 * Row handlers change the members of one state object inside setState, and the next build derives
 * totals, the deposit split and button states from them. Line items live in a shared editor object
 * that the line widgets change in place. Saving gathers the members into one request, links any
 * job, uploads waiting photos and then navigates.
 */
#include "app/estimates/create_estimate_widget.h"

#include <chrono>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/estimates/create_estimate_services.h"
#include "app/estimates/estimate_editor_extras.h"
#include "app/estimates/estimate_line_cards.h"
#include "app/estimates/estimate_line_editor.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/estimates/tiered_estimate_service.h"
#include "app/services/parts/parts_pricing.h"
#include "app/utils/failure_text.h"
#include "app/utils/local_datetime.h"
#include "app/utils/field_numbers.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/section_header.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "app/widgets/job_photo_section.h"
#include "base/debug_log.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/form.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const Color kAmber{0xffd97706};
const Color kBlue{0xff2563eb};
const Color kTeal{0xff0d9488};
const Color kPurple{0xff7c3aed};

constexpr const char* kSelectClientFirst = "Select a client before saving.";
constexpr const char* kAddALine = "Add at least one line item.";
constexpr const char* kNoTakeoffRows = "No takeoff rows found.";
// An edit whose estimate never arrived would write the empty form over the stored one.
constexpr const char* kEstimateNotLoaded =
    "This estimate did not load, so saving would overwrite it. Go back and open it again.";

// The amount goes to the formatter as Money's own text, so it never passes through a double on the
// way to the screen.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// Blank or whitespace-only text becomes no value, so the save request can tell an unfilled field
// from a filled one. "  AC  " gives "AC", while "   " gives nullopt.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// The calendar day of a stored "YYYY-MM-DD" at local midnight, whatever zone it was read in.
std::optional<base::DateTime> storedDay(const EstimatesRow& row) {
  // Text shorter than ten characters cannot hold a full day and counts as no date. Longer text,
  // such as a timestamp, is cut to its first ten characters, which drops the time and zone before
  // parsing.
  auto text = row.getField<std::string>("valid_until");
  if (!text || text->size() < 10) return std::nullopt;
  auto parsed = base::DateTime::tryParse(text->substr(0, 10));
  if (!parsed) return std::nullopt;
  return base::DateTime::local(parsed->year(), parsed->month(), parsed->day());
}

// Midnight rather than the current time, so that comparing it with a chosen day compares whole
// days. With the time of day left in, a date of today would already look past.
base::DateTime today() {
  return localMidnight(base::DateTime::now());
}

// Two ids play different parts here: widget().estimateId says how the editor was opened and
// decides the edit or new wording, while estimateId_ is the row that the next save will write to.
// They differ once a new estimate has been stored.
class CreateEstimateState : public State<CreateEstimateWidget> {
 public:
  // The ids are filtered before anything reads them, and the opening line is added before loading
  // starts, because _loadDefaults looks for that line to give it the loaded rate. The load is not
  // awaited, so the form can be built with defaults in the meantime.
  void initState() override {
    services_ = CreateEstimateServices::current();
    clientId_ = positive(widget().clientId);
    estimateId_ = positive(widget().estimateId);
    if (!_isEditing()) {
      // One labor line of quantity 1 at the editor's built-in rate gives a new estimate something
      // to edit straight away. An edit starts without it, since its lines come from storage.
      lines_->addLine(EstimateLineDraft::labor(Money::fromInt(1), lines_->defaultHourlyRate));
    }
    _loadDefaults();
  }

  // While a stored estimate is being read the body is an empty widget, so nobody can type into
  // fields that fillFrom is about to overwrite.
  Widget build(BuildContext& context) override {
    return DocumentEditorPage({.title = _isEditing() ? "Edit Estimate" : "New Estimate",
                               .keyPrefix = "estimate",
                               .loading = loadingExisting_,
                               .body = loadingExisting_ ? Widget() : form(context)});
  }

 private:
  // Both constructor ids and the BOM id pass through this one filter, so that the stored members
  // and _isEditing agree on what counts as an id.
  static std::optional<std::int64_t> positive(std::optional<std::int64_t> id) {
    return positiveId(id);
  }
  // Reads the widget's id, not estimateId_, so a form opened as new keeps behaving as new after
  // its first save. In particular it is not held back by existingLoaded_, which a new form never
  // sets.
  bool _isEditing() const { return positive(widget().estimateId).has_value(); }
  static void leave(BuildContext& context) { leaveEditor(context); }
  void showSnack(const std::string& text) { showEditorSnack(context(), text); }

  // ---- loading

  Task<> _loadDefaults() {
    try {
      const Money rate = co_await services_.defaultHourlyRate();
      const Money markup = co_await services_.defaultMarkupPercent();
      auto items = co_await services_.pricebookItems();
      auto picks = co_await services_.quickPicks();
      auto trade = co_await services_.primaryTrade();
      std::vector<PartsRow> parts;
      // The parts catalog has a try block of its own because the form can work without it. A
      // failure is logged and the empty list goes to setCatalog, while the rates and pricebook
      // items already fetched are still used.
      try {
        parts = co_await services_.catalogParts();
      } catch (...) {
        base::debugConsole("CreateEstimateWidget._loadDefaults: " +
                           base::describeError(std::current_exception()));
      }
      // The results are applied together in one update, so no build sees the new rate with the old
      // catalog. The editor's defaults are set here first because lines created later, including
      // fillFrom's fallback line, read them.
      setState([&] {
        lines_->defaultHourlyRate = rate;
        lines_->defaultMarkupPercent = markup;
        lines_->setCatalog(std::move(items), std::move(parts));
        quickPicks_ = std::move(picks);
        primaryTrade_ = std::move(trade);
        // The opening line follows the organization's rate unless the user changed it already.
        auto& lines = lines_->lines();
        // The rate is replaced just when the form is new, has a single labor line and that line
        // still costs 85. With a loaded rate of 95 the line's price field becomes 95; a second
        // line, another kind of line or a price of 90 leaves everything as it is.
        if (!_isEditing() && lines.size() == 1 && lines.front()->kind == EstimateLineKind::labor &&
            lines.front()->unitPrice() == Money::fromInt(85)) {
          lines.front()->unitPriceController->setText(rate.toString(2));
        }
      });
      // Must finish before the estimate is read or a BOM applied, since resolving a host vehicle
      // block uses hostVehiclePolicy_.
      co_await _loadHostVehicleDefaults();
      if (_isEditing()) {
        co_await _loadExistingEstimate(*estimateId_);
      } else if (clientId_) {
        co_await _resolveClientLabel(*clientId_);
      }
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      base::debugConsole("CreateEstimateWidget._loadDefaults: " + text);
      showSnack(text);
    }
  }

  // The policy the stored block is resolved with at save, and the BOMs the card offers; without
  // them the built-in defaults.
  Task<> _loadHostVehicleDefaults() {
    // Both start as defaults and are fetched in separate try blocks, so a failed policy request
    // does not cost the BOM list, or the other way round. Failures are logged and not shown to the
    // user.
    HostVehiclePolicy policy;
    std::vector<AssemblyBom> boms;
    try {
      policy = co_await services_.hostVehiclePolicy();
    } catch (...) {
      base::debugConsole("CreateEstimateWidget._loadHostVehicleDefaults: " +
                         base::describeError(std::current_exception()));
    }
    try {
      boms = co_await services_.hostVehicleBoms();
    } catch (...) {
      base::debugConsole("CreateEstimateWidget._loadHostVehicleDefaults: " +
                         base::describeError(std::current_exception()));
    }
    if (!mounted()) co_return;
    // Stored before the BOM from the widget is applied, because _applyBomHostVehicle searches
    // hostVehicleBoms_ and reads hostVehiclePolicy_.
    setState([&] {
      hostVehiclePolicy_ = std::move(policy);
      hostVehicleBoms_ = std::move(boms);
    });
    // An edit ignores the widget's BOM id: its block comes from the stored row, and applying a BOM
    // here would also add or replace a prep charge line.
    if (!_isEditing()) {
      if (auto bomId = positive(widget().bomId)) co_await _applyBomHostVehicle(*bomId);
    }
  }

  // ---- host vehicle

  Task<> _applyBomHostVehicle(std::int64_t bomId) {
    std::optional<AssemblyBom> bom;
    for (const auto& listed : hostVehicleBoms_)
      if (listed.id == bomId) bom = listed;
    if (!bom) {
      try {
        bom = co_await services_.getBom(bomId);
      } catch (...) {
        base::debugConsole("CreateEstimateWidget._applyBomHostVehicle: " +
                           base::describeError(std::current_exception()));
        co_return;
      }
    }
    if (!bom || !mounted()) co_return;
    HostVehicleSpec block = HostVehicleSpec::fromBomMap(bom->toMap(), hostVehiclePolicy_);
    // A BOM whose map yields no included block changes nothing, so an earlier block stays in place
    // rather than being cleared.
    if (!block.included) co_return;
    // Changing the BOM must not undo the answer about who supplies the vehicle, so the present
    // choice is carried over. Without a previous block it starts at ask.
    block.supplyChoice = hostVehicle_ ? hostVehicle_->supplyChoice : HostSupplyChoice::ask;
    _setHostVehicle(std::move(block), true);
  }

  // The single place where the block changes after loading, which keeps it in step with its prep
  // charge line. Pass true when the charge may differ, and false when the change leaves pricing
  // alone, so that the line is not rebuilt. An empty block with true passes no replacement, for
  // when the switch goes off.
  void _setHostVehicle(std::optional<HostVehicleSpec> block, bool replacePrepCharge) {
    setState([&] {
      // Runs before the block is moved into hostVehicle_, because the charge is worked out from
      // the block's resolved form and a moved-from block could no longer supply it.
      if (replacePrepCharge) {
        lines_->replacePrepChargeLine(block ? std::optional(block->resolved(hostVehiclePolicy_))
                                            : std::nullopt);
      }
      hostVehicle_ = std::move(block);
    });
  }

  // Switching on picks the first source available: the BOM the block already names, then the first
  // BOM in the list, then a plain block filled from the policy. Switching off drops the block
  // along with its prep charge.
  void _hostVehicleSwitched(bool on) {
    if (!on) {
      _setHostVehicle(std::nullopt, true);
    } else if (hostVehicle_ && hostVehicle_->bomId) {
      _applyBomHostVehicle(*hostVehicle_->bomId);
    } else if (!hostVehicleBoms_.empty()) {
      _applyBomHostVehicle(hostVehicleBoms_.front().id);
    } else {
      const auto& policy = hostVehiclePolicy_;
      // With no BOM to describe the vehicle, any kind is accepted, and the disclaimer, customer
      // supply rule and prep charge are copied from the policy.
      _setHostVehicle(HostVehicleSpec{.included = true,
                                      .kind = HostVehicleKind::any,
                                      .allowCustomerSupplied = policy.allowCustomerSupplied,
                                      .disclaimer = policy.disclaimer,
                                      .prepChargeMode = policy.prepChargeMode,
                                      .prepChargeAmount = policy.prepChargeAmount,
                                      .supplyChoice = HostSupplyChoice::ask},
                      true);
    }
  }

  void _hostVehicleBomChosen(std::optional<std::int64_t> bomId) {
    if (bomId) {
      _applyBomHostVehicle(*bomId);
      return;
    }
    // Choosing no BOM detaches the block from its BOM but keeps its other values. The false
    // argument leaves the prep charge line as it stands. If there was no block, a default one is
    // started and marked included.
    const HostVehicleSpec current = hostVehicle_.value_or(HostVehicleSpec{});
    _setHostVehicle(current.copyWith({.included = true, .clearBom = true}), false);
  }

  void _hostVehicleSupplyChosen(HostSupplyChoice choice) {
    if (!hostVehicle_) return;
    _setHostVehicle(hostVehicle_->copyWith({.supplyChoice = choice}), false);
  }

  // ---- quick picks

  Task<> _applyQuickPick(std::string pick) {
    auto steps = co_await services_.stepsForPick(pick, primaryTrade_);
    if (!mounted()) co_return;
    // The title is replaced each time, but the description just when it is blank, so text the user
    // wrote survives a second pick. Picking "AC Tune-up" on an empty form fills both fields with
    // it.
    setState([&] {
      selectedQuickPick_ = pick;
      titleController_->setText(pick);
      if (trimmedText(descriptionController_->text()).empty())
        descriptionController_->setText(pick);
      lines_->applyQuickPick(pick, steps);
    });
  }

  // Picks and trade are fetched again after the settings screen closes, since the user may have
  // changed either there. The trade matters because _applyQuickPick passes it along when asking
  // for steps.
  Task<> _openEditPicks() {
    co_await services_.openTradeSettings(context());
    auto picks = co_await services_.quickPicks();
    auto trade = co_await services_.primaryTrade();
    if (!mounted()) co_return;
    setState([&] {
      quickPicks_ = std::move(picks);
      primaryTrade_ = std::move(trade);
    });
  }

  // ---- photos before the first save

  Task<> _addPendingPhoto() {
    std::optional<images::EncodedImage> picked;
    try {
      picked = co_await services_.pickPhoto();
    } catch (...) {
      if (mounted()) showSnack(failureText(std::current_exception()));
      co_return;
    }
    if (!picked || !mounted()) co_return;
    // The preview copy must be made before the bytes are moved into the pending entry below. It is
    // held by shared pointer so that each rebuild hands the same bytes to the photo strip without
    // copying the image.
    auto preview = std::make_shared<const std::vector<std::uint8_t>>(picked->bytes.begin(),
                                                                     picked->bytes.end());
    setState([&] {
      pendingPhotos_.push_back({.bytes = std::move(picked->bytes),
                                .fileName = std::move(picked->fileName),
                                .mimeType = "image/jpeg",
                                .preview = std::move(preview)});
    });
  }

  // ---- take-off

  Task<> _importTakeoff() {
    if (importingTakeoff_) co_return;
    auto text = co_await showTakeoffDialog(context());
    if (!text || trimmedText(*text).empty() || !mounted()) co_return;
    // Set after the dialog, so a cancelled dialog leaves no flag behind. While it is true the
    // takeoff button has no handler, and each way out below clears it again before showing
    // anything.
    setState([&] { importingTakeoff_ = true; });
    std::vector<TakeoffImportLine> takeoff;
    try {
      takeoff = co_await services_.resolveTakeoff(std::move(*text));
    } catch (...) {
      const std::string error = failureText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] { importingTakeoff_ = false; });
      showSnack("Could not import the takeoff: " + error);
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] { importingTakeoff_ = false; });
    if (takeoff.empty()) {
      showSnack(kNoTakeoffRows);
      co_return;
    }
    // Declared outside the setState callback because the message afterwards needs the counts and
    // the skipped rows.
    EstimateTakeoffOutcome outcome;
    setState([&] { outcome = lines_->addTakeoffLines(takeoff); });
    // The summary is built before the skipped rows are moved into the dialog, as it needs their
    // count. If 12 rows were added and 3 skipped, it is given 12 and 3 and the dialog lists the 3.
    const std::string summary = takeoffSummary(outcome.added.size(), outcome.skipped.size());
    if (outcome.skipped.empty()) {
      showSnack(summary);
    } else {
      co_await showTakeoffSkippedDialog(context(), summary, std::move(outcome.skipped));
    }
  }

  // ---- deposit

  void _depositTypeChosen(std::string type) {
    setState([&] {
      // The field starts from the stored amount each time it appears.
      if (type == "amount" && depositType_ != "amount")
        depositAmountController_->setText(
            depositAmount_ > 0 ? Money::fromDouble(depositAmount_).toString(2) : "");
      depositType_ = std::move(type);
    });
  }

  // Text that does not parse as money, including an emptied field, counts as 0. The controller's
  // text is not rewritten here, so the cursor and a half-typed number stay put.
  void _depositAmountTyped(const std::string& text) {
    const auto parsed = fieldNumber(text, NumberKind::money);
    setState([&] { depositAmount_ = parsed ? parsed->toDouble() : 0; });
  }

  // Reads the estimate and its items before touching the form, so a failed read leaves it unfilled
  // and existingLoaded_ false. A missing row ends the same way, without an exception.
  Task<> _loadExistingEstimate(std::int64_t estimateId) {
    setState([&] { loadingExisting_ = true; });
    try {
      auto row = co_await services_.getEstimate(estimateId);
      if (!row) {
        setState([&] { loadingExisting_ = false; });
        co_return;
      }
      auto items = co_await services_.getItems(estimateId);
      std::optional<EstimateJobConversion> job;
      // The job link is an extra: if the lookup fails the estimate still opens, and fillFrom falls
      // back to the job id in the row.
      try {
        job = co_await services_.linkedJob(row->id());
      } catch (...) {
        base::debugConsole("CreateEstimateWidget._loadExistingEstimate: " +
                           base::describeError(std::current_exception()));
      }
      setState([&] { fillFrom(*row, items, job); });
      if (clientId_) co_await _resolveClientLabel(*clientId_);
    } catch (...) {
      // The loading flag is cleared before the exception goes on to _loadDefaults, which shows the
      // message. Otherwise the page would stay on its empty loading body.
      setState([&] { loadingExisting_ = false; });
      throw;
    }
    setState([&] { loadingExisting_ = false; });
  }

  // Copies the stored estimate into the form's members and controllers, inside the caller's
  // setState. It expects the catalog, quick picks and default rate to be loaded, since it matches
  // parts, finds the pick and may need a fallback line.
  void fillFrom(const EstimatesRow& row, const std::vector<EstimateItemsRow>& items,
                const std::optional<EstimateJobConversion>& job) {
    estimateId_ = row.id();
    clientId_ = row.clientId();
    titleController_->setText(row.title().value_or(""));
    const auto description = row.description();
    const std::string notes = row.notes().value_or("");
    // A good / better / best estimate keeps its stored notes, whose marker holds the tiers.
    tieredNotes_ = TierMeta::isTiered(notes) ? std::optional(notes) : std::nullopt;
    // A stored description wins. Without one, the customer's part of the notes is shown, so that
    // tier markers do not turn up in the description field.
    descriptionController_->setText(description ? *description : TierMeta::customerNotes(notes));
    notesController_->setText(notes);
    accessNotesController_->setText(row.accessNotes().value_or(""));
    dispatcherNotesController_->setText(row.dispatcherNotes().value_or(""));
    validUntil_ = storedDay(row);
    depositType_ = row.depositType().empty() ? "none" : row.depositType();
    // A row without a percent or amount keeps the form's own values, which are 25 percent and 0 on
    // a fresh form.
    depositPercent_ = row.depositPercent().value_or(depositPercent_);
    depositAmount_ = row.depositAmount().value_or(depositAmount_);
    depositAmountController_->setText(
        depositAmount_ > 0 ? Money::fromDouble(depositAmount_).toString(2) : "");
    // A conversion record takes precedence over the job id in the row, and it is also the one
    // source of the job code. With just the row's id, the photo panel is opened without a code.
    linkedJobId_ = job ? std::optional(job->jobRowId) : row.jobId();
    linkedJobCode_ = job ? std::optional(job->jobId) : std::nullopt;

    // Called after the title is set, because it compares the title with the quick picks.
    matchQuickPick();

    auto& lines = lines_->lines();
    lines.clear();
    for (const auto& item : items) {
      // Catalog parts are passed in so the draft can be built against them, which is why
      // setCatalog has to come before this method.
      lines.push_back(EstimateLineDraft::fromItem(item, lines_->catalog()->catalogParts()));
      // In a tiered estimate a line without a tier key gets one from its sort order, so that it
      // stays in its own tier. A key that is already present is kept.
      if (tieredNotes_ && !lines.back()->tierKey)
        lines.back()->tierKey = std::string(tierKey(tierOfSortOrder(item.sortOrder())));
    }
    // An estimate stored without items still gets one labor line at the organization's rate, as a
    // new form would.
    if (lines.empty()) {
      lines.push_back(EstimateLineDraft::labor(Money::fromInt(1), lines_->defaultHourlyRate));
    }

    // Reset first, so a row with no block, or with one that is not included, ends up with the
    // switch off.
    hostVehicle_.reset();
    if (auto stored = row.getField<base::Json>("host_vehicle")) {
      if (auto block = HostVehicleSpec::fromJson(*stored); block.included) hostVehicle_ = block;
    }
    // Set last, so that an exception partway through leaves it false and _save will not write a
    // half-filled form over the stored row.
    existingLoaded_ = true;
  }

  // The quick pick the title names, in any letter case.
  void matchQuickPick() {
    selectedQuickPick_.reset();
    const std::string title = toLowerText(trimmedText(titleController_->text()));
    if (title.empty()) return;
    for (const auto& pick : quickPicks_)
      if (toLowerText(pick) == title) {
        selectedQuickPick_ = pick;
        return;
      }
  }

  // The name is for display, so a failed lookup is logged and the client id stays valid for
  // saving. If no label comes back, the previous one remains.
  Task<> _resolveClientLabel(std::int64_t clientId) {
    try {
      auto label = co_await services_.clientLabel(clientId);
      if (label) setState([&] { clientLabel_ = *label; });
    } catch (...) {
      base::debugConsole("CreateEstimateWidget._resolveClientLabel: " +
                         base::describeError(std::current_exception()));
    }
  }

  // ---- client and date

  Task<> _pickClient() {
    auto row = co_await services_.pickClient(context());
    if (!mounted()) co_return;
    auto client = takePickedClient(context(), row);
    if (!client) co_return;
    setState([&] {
      clientId_ = client->id;
      clientLabel_ = std::move(client->label);
    });
  }

  Task<> _pickValidUntil() {
    // Calendar days: a clock change on the way must not move the date.
    const base::DateTime first = today();
    // The choice runs from today to 365 days ahead. With nothing stored the picker opens 30 days
    // ahead.
    const base::DateTime last = localMidnight(first, 365);
    base::DateTime initial = validUntil_.value_or(localMidnight(first, 30));
    // A date that has passed cannot be chosen again: the picker opens on today.
    if (initial < first) initial = first;
    auto picked = co_await showDatePicker(
        context(), {.initialDate = initial, .firstDate = first, .lastDate = last});
    if (!picked) co_return;
    setState([&] { validUntil_ = *picked; });
  }

  // ---- save

  Task<> _save() {
    if (saving_) co_return;
    // Until the stored estimate has been read (or when it could not be), the form holds defaults.
    if (_isEditing() && !existingLoaded_) {
      showSnack(kEstimateNotLoaded);
      co_return;
    }
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    if (!clientId_ || *clientId_ < 1) {
      showSnack(kSelectClientFirst);
      // Opens the client picker to help the user along, but the save does not resume after it; the
      // button has to be pressed again.
      co_await _pickClient();
      co_return;
    }
    // Taken before saving_ is set so that an estimate without storable lines is turned away
    // without a request. The check is on what would be stored, not on how many lines are on
    // screen.
    auto items = lines_->itemsToStore();
    if (items.empty()) {
      showSnack(kAddALine);
      co_return;
    }
    setState([&] { saving_ = true; });
    try {
      EstimateSaveRequest request;
      // True for an edit, and also for a new form whose earlier press already stored the row.
      // Without the second case, trying again would add a duplicate estimate.
      if (_isEditing() || (estimateId_ && *estimateId_ > 0)) {
        request.estimateId = estimateId_ ? estimateId_ : positive(widget().estimateId);
      }
      request.clientId = *clientId_;
      request.items = std::move(items);
      request.title = trimmedOrNone(titleController_->text());
      request.description = trimmedOrNone(descriptionController_->text());
      request.accessNotes = trimmedOrNone(accessNotesController_->text());
      request.dispatcherNotes = trimmedOrNone(dispatcherNotesController_->text());
      // Notes follow the description when there is one. With a blank description, the text held in
      // notesController_ is sent, which fillFrom loaded from the stored row.
      request.notes =
          request.description ? request.description : trimmedOrNone(notesController_->text());
      if (tieredNotes_) {
        // Replaces the notes chosen above, because the stored text carries the tier marker and
        // losing it would turn the estimate into an ordinary one.
        request.notes = tieredNotes_;
        // Lines added here join the good tier.
        for (auto& item : request.items)
          if (!item.tierKey) item.tierKey = std::string(tierKey(EstimateTier::good));
      }
      request.validUntil = validUntil_;
      request.depositType = depositType_;
      request.depositPercent = depositPercent_;
      request.depositAmount = depositAmount_;
      // The block is resolved against the policy at this moment, so the stored JSON holds the
      // resolved values. With the switch off the field is left unset.
      if (hostVehicle_ && hostVehicle_->included) {
        request.hostVehicle = hostVehicle_->resolved(hostVehiclePolicy_).toJson();
      }
      // Must be read before the request is moved into save. It is false when an earlier press
      // already stored the row, and then the editor is left as after an edit.
      const bool created = !request.estimateId;

      EstimatesRow saved = co_await services_.save(std::move(request));
      // Stored: whatever fails from here on, another press updates it rather than adding one.
      estimateId_ = saved.id();
      // The estimate is already stored at this point, so a failed job lookup is logged and does
      // not turn the save into an error. Photos are uploaded just when a job was found.
      std::optional<EstimateJobConversion> job;
      try {
        job = co_await services_.linkedJob(saved.id());
      } catch (...) {
        base::debugConsole("CreateEstimateWidget._save: " +
                           base::describeError(std::current_exception()));
      }
      if (job) co_await _uploadPendingPhotos(*job);
      // Cleared before navigating, while this state is still on screen; afterwards the page may be
      // gone.
      setState([&] { saving_ = false; });
      // An update returns to where the user came from. A first save swaps this page for the stored
      // estimate's document, so going back does not lead to the empty new form.
      if (!created) {
        leave(context());
      } else {
        (void)DocumentNavigation::replaceDocument(context(), {{"estimateId", saved.id()}});
      }
      co_return;
    } catch (...) {
      // Also reached when the photo upload fails after the row was stored. estimateId_ is set by
      // then, so the next press updates that row and tries the waiting photos again.
      showSnack(failureText(std::current_exception()));
    }
    setState([&] { saving_ = false; });
  }

  Task<> _uploadPendingPhotos(EstimateJobConversion job) {
    if (pendingPhotos_.empty()) co_return;
    co_await uploadPendingEstimatePhotos(services_, pendingPhotos_, clientLabel_.value_or(""),
                                         linkedJobCode_, std::move(job));
    // Cleared just after the upload returns. If it throws, the photos stay in the list for the
    // next save.
    setState([&] { pendingPhotos_.clear(); });
  }

  // ---- the form

  static Widget sectionHeader(Color colour, IconData icon, std::string title,
                              std::string subtitle) {
    return TintedSectionHeader({.colour = colour,
                                .icon = icon,
                                .title = std::move(title),
                                .subtitle = std::move(subtitle),
                                .subtitleMaxLines = 1,
                                .top = 20});
  }

  InputDecoration decoration(BuildContext& context, std::string label, std::string hint) const {
    const auto& theme = WexloomTheme::of(context);
    return {.labelText = std::move(label),
            .hintText = std::move(hint),
            .filled = true,
            .fillColor = theme.secondaryBackground(),
            .borderRadius = BorderRadius::circular(10)};
  }

  Widget notesField(BuildContext& context, const char* key,
                    std::shared_ptr<TextEditingController> controller, std::string hint) {
    return TextField({.key = ValueKey(key),
                      .controller = std::move(controller),
                      .decoration = decoration(context, "", std::move(hint)),
                      .maxLines = 3,
                      .minLines = 3,
                      .textInputAction = TextInputAction::newline});
  }

  Widget clientRow(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return ListTile({
        .key = ValueKey("estimate-client"),
        .leading = Icon(Icons::person_outline),
        .title = Text(clientLabel_.value_or("Select client")),
        .subtitle = Text(clientId_ ? "Tap to change" : "Required",
                         {.style = theme.bodySmall().merge(
                              {.color = clientId_ ? theme.secondaryText() : theme.error()})}),
        .trailing = Icon(Icons::chevron_right),
        .onTap = [this] { _pickClient(); },
    });
  }

  Widget validUntilRow(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return ListTile({
        .key = ValueKey("estimate-valid-until"),
        .title = Text("Valid until"),
        .subtitle = Text(validUntil_ ? intl::formatDate("yMMMd", *validUntil_) : "Not set",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .trailing = Icon(Icons::calendar_today),
        .onTap = [this] { _pickValidUntil(); },
    });
  }

  // The wording depends on the default markup: above zero it states the percentage applied to
  // cost, and otherwise it explains that the catalog price, or cost without one, is charged.
  Widget markupLine(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const Money markup = lines_->defaultMarkupPercent;
    const std::string text =
        markup > Money()
            ? "Default parts markup: " + PartsPricing::formatMarkup(markup.toDouble()) +
                  "% on cost when the catalog has no sell price. Change in Settings → Company "
                  "branding."
            : "Default parts markup: 0% (charge catalog price, or cost if no sell price). Set a "
              "default in Settings → Company branding.";
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child =
             Text(text, {.key = ValueKey("estimate-markup-line"),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})})});
  }

  // Optional add-ons get a line of their own because the customer may decline them. The line is
  // left out when they come to zero.
  Widget totals(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children{Text("Total: " + currency(lines_->total()),
                                      {.key = ValueKey("estimate-total"),
                                       .style = theme.titleMedium().merge({.fontWeight = 700}),
                                       .textAlign = TextAlign::right})};
    if (const Money addOns = lines_->addOnTotal(); addOns > Money()) {
      children.push_back(Text("+ " + currency(addOns) + " in add-ons the customer can choose",
                              {.key = ValueKey("estimate-add-on-total"),
                               .style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                               .textAlign = TextAlign::right}));
    }
    return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 8),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::end,
                                     .children = std::move(children)})});
  }

  Widget linesSections() {
    // The section works on the same editor object as this state and changes it in place. The empty
    // setState in onChanged is therefore enough: it rebuilds the page, and the totals and deposit
    // split are computed again from the lines.
    return make<EstimateLineSections>(EstimateLineSectionsProps{
        .key = ValueKey("estimate-lines"),
        .editor = lines_,
        .canEditMarkup = services_.canEditMarkup(),
        .onChanged = [this] { setState([] {}); },
        .onTakeoff = importingTakeoff_ ? std::function<void()>()
                                       : std::function<void()>([this] { _importTakeoff(); })});
  }

  // With a linked job, photos go straight to that job's panel. Without one they are held in memory
  // and shown as a strip of previews until a save finds a job.
  Widget photoArea() {
    if (linkedJobId_) {
      std::string title = trimmedText(titleController_->text());
      if (title.empty()) title = clientLabel_.value_or("Estimate");
      // Keyed by the job, so another job gets a panel of its own.
      return std::make_shared<JobPhotoSection>(
          JobPhotoSectionProps{.key = ValueKey("est-photos-" + std::to_string(*linkedJobId_)),
                               .jobCode = linkedJobCode_,
                               .jobId = linkedJobId_,
                               .title = title,
                               .clientName = clientLabel_,
                               .readOnly = false});
    }
    std::vector<EstimatePendingPhotoView> views;
    for (const auto& photo : pendingPhotos_) views.push_back({photo.preview});
    return EstimatePendingPhotos({.photos = std::move(views),
                                  .onRemove =
                                      [this](std::size_t i) {
                                        setState([&] {
                                          // The index comes from the strip as it was last built,
                                          // so it is checked against the present list before
                                          // erasing.
                                          if (i < pendingPhotos_.size())
                                            pendingPhotos_.erase(pendingPhotos_.begin() + i);
                                        });
                                      },
                                  .onAdd = [this] { _addPendingPhoto(); }});
  }

  // Builds the whole page from the current members on each rebuild and keeps no values of its own.
  // Handlers capture this state and change it through setState, which leads back here.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(clientRow(context));
    children.push_back(Divider({.height = 1}));
    if (!quickPicks_.empty()) {
      children.push_back(
          Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
                   .child = EstimateQuickPickStrip(
                       {.picks = quickPicks_,
                        .selected = selectedQuickPick_,
                        .onPick = [this](std::string pick) { _applyQuickPick(std::move(pick)); },
                        .onEdit = [this] { _openEditPicks(); }})}));
    }
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 16, 0, 0),
         .child = TextField(
             {.key = ValueKey("estimate-title"),
              .controller = titleController_,
              .decoration = decoration(context, "Job name / title", "e.g. AC Tune-up"),
              .onChanged = [this](const std::string&) { setState([&] { matchQuickPick(); }); }})}));
    children.push_back(validUntilRow(context));
    children.push_back(EstimateHostVehicleCard(
        {.block = hostVehicle_,
         .policy = hostVehiclePolicy_,
         .boms = hostVehicleBoms_,
         .onSwitch = [this](bool on) { _hostVehicleSwitched(on); },
         .onBom = [this](std::optional<std::int64_t> id) { _hostVehicleBomChosen(id); },
         .onSupply = [this](HostSupplyChoice choice) { _hostVehicleSupplyChosen(choice); }}));
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
         .child = Text("When the customer signs and accepts, convert this estimate to a job with "
                       "status Accepted so dispatch can schedule it.",
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
    if (services_.canEditMarkup()) children.push_back(markupLine(context));

    children.push_back(sectionHeader(kTeal, Icons::description, "Description of work",
                                     "Shown on the quote and copied to the job when accepted."));
    children.push_back(TextField({.key = ValueKey("estimate-description"),
                                  .controller = descriptionController_,
                                  .decoration = decoration(context, "", "Work to be done…"),
                                  .maxLines = 3,
                                  .minLines = 3,
                                  .textInputAction = TextInputAction::newline}));
    children.push_back(sectionHeader(kAmber, Icons::lock, "Access & Entry Notes",
                                     "Gate codes, alarm codes, key location, parking."));
    children.push_back(notesField(context, "estimate-access-notes", accessNotesController_,
                                  "e.g. Gate code: #4781 · Park on left side"));
    children.push_back(
        sectionHeader(kBlue, Icons::support_agent, "Dispatcher / Intake Notes",
                      "Internal notes for the team. Not shown on the client portal."));
    children.push_back(notesField(context, "estimate-dispatcher-notes", dispatcherNotesController_,
                                  "e.g. Customer prefers morning visits"));
    children.push_back(sectionHeader(
        kPurple, Icons::image, "Job photos",
        linkedJobId_ ? "Stored with the linked estimate job — carried over when accepted."
                     : "Add photos now (saved when you save the estimate), or after save."));
    children.push_back(photoArea());
    children.push_back(SizedBox({.height = 8}));
    children.push_back(linesSections());
    children.push_back(totals(context));
    // The split text is computed from the live line total on each build, so changing a line also
    // changes the deposit shown. The percent and the amount are both passed, with the type saying
    // which one applies.
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = EstimateDepositBox(
             {.type = depositType_,
              .percent = depositPercent_,
              .amountController = depositAmountController_,
              .splitText =
                  depositSplitText(lines_->total(), depositType_, depositPercent_, depositAmount_),
              .onType = [this](std::string type) { _depositTypeChosen(std::move(type)); },
              .onPercent = [this](double v) { setState([&] { depositPercent_ = v; }); },
              .onAmount = [this](const std::string& text) { _depositAmountTyped(text); }})}));
    children.push_back(Padding({
        .padding = EdgeInsets::fromLTRB(0, 20, 0, 0),
        .child = SizedBox({
            .width = std::numeric_limits<double>::infinity(),
            .child =
                FilledButton({.key = ValueKey("estimate-save"),
                              .onPressed = saving_ ? std::function<void()>()
                                                   : std::function<void()>([this] { _save(); }),
                              .child = Text(saving_        ? "Saving…"
                                            : _isEditing() ? "Save Changes"
                                                           : "Save Estimate")}),
        }),
    }));

    // The on-screen keyboard's height is added to the bottom padding so the last fields can be
    // scrolled above it. A keyboard of 300 gives 324; with none it is 24.
    const double keyboard = MediaQuery::of(context).viewInsets.bottom;
    return Form({
        .key = form_,
        .child = SingleChildScrollView({
            .key = ValueKey("estimate-form"),
            .padding = EdgeInsets::fromLTRB(16, 8, 16, 24 + keyboard),
            .child = Center(ConstrainedBox(
                {.constraints = BoxConstraints{.maxWidth = 760},
                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = std::move(children)})})),
        }),
    });
  }

  CreateEstimateServices services_;
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> titleController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> descriptionController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> notesController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> accessNotesController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> dispatcherNotesController_ =
      TextEditingController::create();
  // Shared with the line section widget, so both must use this one object. Replacing it would
  // leave the widget editing lines that are no longer saved.
  std::shared_ptr<EstimateLineEditor> lines_ = std::make_shared<EstimateLineEditor>();
  std::vector<PendingEstimatePhoto> pendingPhotos_;
  std::optional<base::DateTime> validUntil_;
  std::string depositType_ = "none";
  double depositPercent_ = 25;
  // The number that is saved. depositAmountController_ holds just the text on screen, and
  // _depositAmountTyped carries changes from the text to this value.
  double depositAmount_ = 0;
  std::shared_ptr<TextEditingController> depositAmountController_ = TextEditingController::create();
  bool importingTakeoff_ = false;
  bool saving_ = false;
  std::optional<std::int64_t> clientId_;
  std::optional<std::string> clientLabel_;
  bool loadingExisting_ = false;
  // Becomes true at the end of fillFrom and is never reset. It guards a stored estimate from being
  // overwritten by a form that was not filled from it.
  bool existingLoaded_ = false;
  std::vector<std::string> quickPicks_;
  std::string primaryTrade_ = "general";
  std::optional<std::string> selectedQuickPick_;
  // Set when a stored estimate is loaded, so a new form has no linked job and shows the waiting
  // photos instead.
  std::optional<std::int64_t> linkedJobId_;
  std::optional<std::string> linkedJobCode_;
  std::optional<std::int64_t> estimateId_;
  // Holds the stored notes of a tiered estimate unchanged. Having a value is also the sign that
  // the estimate is tiered, which decides how _save writes notes and tier keys.
  std::optional<std::string> tieredNotes_;
  std::optional<HostVehicleSpec> hostVehicle_;
  HostVehiclePolicy hostVehiclePolicy_;
  std::vector<AssemblyBom> hostVehicleBoms_;
};

}  // namespace

// The ids are kept exactly as given. The state filters them through positive when it uses them, so
// other readers of these fields should not assume they are valid.
CreateEstimateWidget::CreateEstimateWidget(std::optional<std::int64_t> clientId,
                                           std::optional<std::int64_t> estimateId,
                                           std::optional<std::int64_t> bomId, Key key)
    : StatefulWidget(std::move(key)), clientId(clientId), estimateId(estimateId), bomId(bomId) {}

std::shared_ptr<StateBase> CreateEstimateWidget::createState() const {
  return std::make_shared<CreateEstimateState>();
}

}  // namespace app
