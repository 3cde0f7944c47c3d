// The house screen's Ops tab: the builder sections with their permit, inspection, selection, lot
// and draw actions, and the daily close, change orders and punch list for every house.
#include <charconv>
#include <cmath>
#include <exception>

#include "app/models/two_product_ops.h"
#include "app/plan/house_builder_sections.h"
#include "app/plan/house_ops_sections.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// Keeps the calendar date and drops the time of day that the picker's value can carry.
HouseDay pickedDay(const base::DateTime& d) {
  return house_day::of(d.year(), d.month(), d.day());
}

// "1500.0", "1250.5": the stored amount as a field starts with it.
std::string plainDecimal(double amount) {
  // Whole amounts get one decimal, so 1500 becomes "1500.0". From 1e15 on they take the other
  // branch, whose shortest form may use an exponent; below it the fixed form fits the buffer with
  // room to spare.
  if (amount == std::floor(amount) && std::abs(amount) < 1e15) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", amount);
    return buffer;
  }
  char buffer[48];
  // to_chars gives the shortest text that reads back as the same double, so 1250.5 stays "1250.5".
  // It writes no terminating zero, hence the string is cut at the returned end.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, amount).ptr;
  return std::string(buffer, end);
}

constexpr const char* kAmountHint = "Enter an amount like 1250.50.";

// The controller is shared, so copies of the struct and the field on screen all work on the same
// text, and the amount can be read after the dialog has closed.
struct MoneyField {
  std::shared_ptr<TextEditingController> controller;

  // An unset amount starts as an empty field, while a stored 0 starts as "0.0", so the two stay
  // apart when the form is opened again.
  static MoneyField of(const std::optional<double>& amount) {
    return {TextEditingController::create(amount ? plainDecimal(*amount) : "")};
  }
  std::optional<double> amount() const { return ZivoZoreEngine::parseMoney(controller->text()); }
};

// A change order may be a credit; a price, allowance or cost below zero is no amount.
Widget moneyInput(const std::string& key, const char* label, const MoneyField& field,
                  bool negative = false) {
  // The rules refuse a bad amount in the dialog with the hint text. Callers leave negative at
  // false except for the change order.
  return NumberFormField({.key = ValueKey(key),
                          .controller = field.controller,
                          .decoration = {.labelText = label, .prefixText = "$"},
                          .rules = {.kind = NumberKind::money,
                                    .negative = negative,
                                    .refusedText = kAmountHint}});
}

// Carries no rule of its own: whatever is typed here is accepted, and the callers trim it after
// the dialog closes.
Widget textInput(const std::string& key, const char* label,
                 const std::shared_ptr<TextEditingController>& controller, bool autofocus = false) {
  return TextField({.key = ValueKey(key),
                    .controller = controller,
                    .decoration = {.labelText = label},
                    .autofocus = autofocus});
}

// A dialog's fields, one under the other, checked together before it closes.
Widget dialogForm(const GlobalKey<FormState>& key, std::vector<Widget> children) {
  return Form({.key = key,
               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .spacing = 8,
                                .children = std::move(children)})});
}

Widget dialogButton(const std::string& key, const char* label, std::function<void()> onPressed) {
  return TextButton(
      {.key = ValueKey(key), .onPressed = std::move(onPressed), .child = Text(label)});
}

// Steps through the cycle and wraps round: from "paid", index 3 of four, (3 + 1) % 4 gives index
// 0, "planned". A status that is not in the list, an empty one included, starts at the first
// entry. The list must not be empty.
std::string nextOf(const std::string& status, std::initializer_list<const char*> cycle) {
  const std::vector<std::string> order(cycle.begin(), cycle.end());
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == status) return order[(i + 1) % order.size()];
  return order.front();
}

// This form and the others below live in a shared_ptr, held by both the dialog's closures and the
// coroutine that opened it. The typed values therefore outlast the dialog and are read once it has
// closed.
struct SelectionForm {
  std::shared_ptr<TextEditingController> choice, vendor;
  MoneyField allowance, actual;
  GlobalKey<FormState> form;
};

struct LotForm {
  std::shared_ptr<TextEditingController> community, lot, block, plan;
  MoneyField contract;
  // Not a text field: the date picker writes it, and the dialog shows it as the label of a tile.
  std::optional<HouseDay> coDate;
  GlobalKey<FormState> form;
};

// A coroutine of its own, so that what it holds lives in its frame, not in a caller's lambda.
base::Future<void> pickCoDate(BuildContext* dialog, std::shared_ptr<LotForm> form,
                              StateSetter set) {
  // The picker opens on the date already chosen, or on today. It reaches back to the start of
  // 2020, for houses finished earlier, and 900 days ahead.
  const HouseDay today = house_day::today();
  const auto picked =
      co_await showDatePicker(*dialog, {.initialDate = form->coDate.value_or(today),
                                        .firstDate = house_day::of(2020, 1, 1),
                                        .lastDate = house_day::addDays(today, 900)});
  // The change goes through the dialog's setter, so the tile is rebuilt with the new date. A
  // cancelled picker leaves the date as it was.
  if (picked) set([&] { form->coDate = pickedDay(*picked); });
}

struct DailyForm {
  // Holds one of the values of the segments, "clear", "rain" or "snow".
  std::string weather;
  std::shared_ptr<TextEditingController> notes;
};

struct ChangeOrderForm {
  std::shared_ptr<TextEditingController> title;
  MoneyField amount;
  GlobalKey<FormState> form;
};

}  // namespace

// Needs a loaded bundle, which it dereferences without a check. The builder sections appear for a
// new build and also for any other house that already has draws or inspections, so those records
// stay reachable after a change of job kind.
Widget HousePlanScreenState::opsTab(BuildContext&) {
  const HousePlanBundle& b = *bundle_;
  std::vector<Widget> items;
  if (b.house.builder.isNewBuild() || !b.draws.empty() || !b.inspections.empty()) {
    // While a draw's write or draft runs, its row on screen is stale: another write from it
    // would put back what the running one changes.
    std::function<void(const HouseDrawRecord&)> invoice, cycle;
    // While busy_ is set both callbacks stay empty. They are made anew on each build, so the
    // setState calls around a write are what turn them off and on.
    if (!busy_) {
      invoice = [this](const HouseDrawRecord& d) { invoiceDraw(d); };
      cycle = [this](const HouseDrawRecord& d) { cycleDraw(d); };
    }
    items.push_back(HouseBuilderSections(
        {.bundle = b,
         .open = opsOpen_,
         .onEditLot = [this] { editLot(); },
         .onCycleDraw = std::move(cycle),
         .onCycleInspection = [this](const HouseInspectionRecord& i) { cycleInspection(i); },
         .onScheduleInspection = [this](const HouseInspectionRecord& i) { scheduleInspection(i); },
         .onEditSelection = [this](const HouseSelectionRecord& s) { editSelection(s); },
         .onCycleSelection = [this](const HouseSelectionRecord& s) { cycleSelection(s); },
         .onSetPermitStatus = [this](const HousePermitRecord& p,
                                     const std::string& s) { setPermitStatus(p, s); },
         .onEditPermitNumber = [this](const HousePermitRecord& p) { editPermitNumber(p); },
         .onInvoiceDraw = std::move(invoice)}));
    items.push_back(SizedBox({.height = 4}));
  }
  // Shown for every kind of house. It gets the same opsOpen_ as the builder sections, so one state
  // tells which cards of the tab are unfolded.
  items.push_back(HouseOpsSections(
      {.bundle = b,
       .open = opsOpen_,
       .onAddChangeOrder = [this] { addChangeOrder(); },
       .onCycleChangeOrder = [this](const HouseChangeOrder& o) { cycleChangeOrder(o); },
       .onDailyClose = [this] { dailyClose(); },
       .onAddPunch = [this] { addPunch(); },
       .onTogglePunch = [this](const HousePunch& p) { togglePunch(p); }}));
  return SingleChildScrollView({.padding = EdgeInsets::all(16),
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .spacing = 8,
                                                 .children = std::move(items)})});
}

// Draws.

Task<> HousePlanScreenState::cycleDraw(HouseDrawRecord draw) {
  // Moves a draw one step on, saves it, and on reaching "paid" may offer to draft its invoice. The
  // draw comes in by value because the bundle it was taken from can be replaced while the
  // coroutine waits.
  if (!canEdit() || busy_) co_return;
  const std::string next = nextOf(draw.status, {"planned", "requested", "approved", "paid"});
  // The step to "paid" passes today's date; any other step, including the wrap from "paid" back to
  // "planned", passes none.
  const HouseDrawRecord updated = draw.copyWith(
      next, next == "paid" ? std::optional<HouseDay>(house_day::today()) : std::nullopt);
  setState([&] { busy_ = true; });
  // C++ allows no co_await inside a catch block, so the text is kept here and the message and the
  // reload follow after it.
  std::optional<std::string> failure;
  try {
    co_await HousePlanService::instance().updateDraw(updated);
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  // Cleared before the question below, because draftDrawInvoice refuses to run while busy_ is set.
  setState([&] { busy_ = false; });
  if (failure) {
    showMessage(*failure);
    // The reload brings back the stored row, so the next tap starts from the status that was
    // really saved.
    co_await load();
    co_return;
  }
  // An invoice id of 0 counts as no invoice.
  const bool invoiced = draw.invoiceId && *draw.invoiceId > 0;
  // The offer is made for a draw just paid that has no invoice and an amount above zero. A missing
  // amount counts as 0, so the dereference below is reached with a value.
  if (next == "paid" && !invoiced && draw.amount.value_or(0) > 0) {
    const std::string text = "Bill " + ZivoZoreEngine::money(*draw.amount) + " for " + draw.title +
                             ". You review it before sending.";
    // A dialog closed without a choice gives no value and is taken as "Not now".
    const auto go = co_await showDialog<bool>(
        context(), {.builder = [text](BuildContext& c) -> Widget {
          BuildContext* d = &c;
          return AlertDialog({.title = Text("Create draft invoice?"),
                              .content = Text(text),
                              .actions = {dialogButton("house-draw-not-now", "Not now",
                                                       [d] { Navigator::pop(*d, false); }),
                                          dialogButton("house-draw-draft", "Draft invoice",
                                                       [d] { Navigator::pop(*d, true); })},
                              .width = 380});
        }});
    // A draft that ran has reloaded already.
    if (go.value_or(false) && co_await draftDrawInvoice(updated)) co_return;
  }
  // Reached when no draft was offered, when it was declined, and when draftDrawInvoice turned it
  // down, for example for lack of a homeowner. The saved status still has to be loaded in each of
  // these.
  co_await load();
}

// The result is not needed: a draft that ran has reloaded by itself, and one that was turned down
// changed nothing.
Task<> HousePlanScreenState::invoiceDraw(HouseDrawRecord draw) {
  if (!canEdit()) co_return;
  co_await draftDrawInvoice(std::move(draw));
}

// True means that the attempt ran and the screen was reloaded, not that an invoice exists: a
// failed call returns true as well. False means that nothing was sent, so a caller with changes of
// its own still has to load.
Task<bool> HousePlanScreenState::draftDrawInvoice(HouseDrawRecord draw) {
  // A second tap before the reload shows the invoice id finds the first still running.
  if (!bundle_ || busy_) co_return false;
  // The homeowner and, further down, the house are copied, since bundle_ can be replaced while the
  // call is awaited.
  const std::optional<HouseClientRef> owner = bundle_->homeowner;
  if (!owner || !owner->id || *owner->id <= 0) {
    showMessage("Attach a homeowner before invoicing a draw.");
    co_return false;
  }
  const HouseRecord house = bundle_->house;
  setState([&] { busy_ = true; });
  std::string message;
  try {
    // On success the message names the new id, such as "Draft invoice 12". On failure it holds the
    // error text instead, so one showMessage serves both outcomes.
    const std::int64_t id = co_await HousePlanService::instance().invoiceDraw(draw, *owner, house);
    message = "Draft invoice " + std::to_string(id);
  } catch (...) {
    message = failureText(std::current_exception());
  }
  showMessage(message);
  // The load comes before busy_ is cleared: the draw's controls return once its row has been
  // fetched again, with the invoice id if there is one.
  co_await load();
  setState([&] { busy_ = false; });
  co_return true;
}

// Permits.

Task<> HousePlanScreenState::editPermitNumber(HousePermitRecord permit) {
  // Entering a number also marks the permit as issued.
  if (!canEdit()) co_return;
  const std::string stored = permit.number.value_or("");
  // The hint is the stored number or, without one, a sample of the format. A cancelled prompt
  // gives no value and stops here, whereas an empty answer goes on and still sets the status to
  // "issued".
  const auto answer = co_await prompt("Permit number", stored.empty() ? "B-1042" : stored);
  if (!answer) co_return;
  // The field starts empty with the stored number only as its hint: an empty answer keeps it.
  co_await savePermit(permit.copyWith(
      "issued", answer->empty() ? std::nullopt : std::optional<std::string>(*answer)));
}

Task<> HousePlanScreenState::setPermitStatus(HousePermitRecord permit, std::string status) {
  // Choosing the status the permit already has writes nothing.
  if (!canEdit() || status == permit.status) co_return;
  co_await savePermit(permitWithStatus(permit, status));
}

// Shows the change at once and writes it afterwards, with no reload on success. If the write
// fails, the earlier permit is put back and the error is shown.
Task<> HousePlanScreenState::savePermit(HousePermitRecord permit) {
  if (!bundle_) co_return;
  // Copied before the replacement below, which would otherwise overwrite what has to be restored.
  // If no permit has this id it stays empty, and a failure then restores nothing.
  std::optional<HousePermitRecord> previous;
  for (const auto& p : bundle_->permits)
    if (p.id == permit.id) previous = p;
  setState([&] { bundle_ = bundle_->replacePermit(permit); });
  std::optional<std::string> failure;
  try {
    co_await HousePlanService::instance().updatePermit(permit);
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (!failure) co_return;
  // Only this permit goes back: a reload that ended meanwhile keeps the rest.
  setState([&] {
    if (bundle_ && previous) bundle_ = bundle_->replacePermit(*previous);
  });
  showMessage(*failure);
}

// Selections.

Task<> HousePlanScreenState::cycleSelection(HouseSelectionRecord selection) {
  // Passes the new status and no other field; "installed" wraps round to "pending".
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().updateSelection(selection.copyWith(
      nextOf(selection.status, {"pending", "selected", "ordered", "installed"})));
  co_await load();
}

// Opens a dialog on the selection's stored values and writes them back on Save, then reloads.
// Cancel, or closing the dialog another way, writes nothing.
Task<> HousePlanScreenState::editSelection(HouseSelectionRecord selection) {
  if (!canEdit()) co_return;
  auto form = std::make_shared<SelectionForm>(
      SelectionForm{TextEditingController::create(selection.choice.value_or("")),
                    TextEditingController::create(selection.vendor.value_or("")),
                    MoneyField::of(selection.allowance), MoneyField::of(selection.actualCost)});
  const std::string title = selection.title;
  const auto saved = co_await showDialog<bool>(
      context(), {.builder = [form, title](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [form, title](BuildContext& c, const StateSetter&) {
          BuildContext* d = &c;
          // Save goes through the form's check, so an amount that cannot be read keeps the dialog
          // open with its text. Cancel skips the check.
          const auto save = [form, d] { closeIfValid(*d, form->form); };
          return AlertDialog(
              {.title = Text(title),
               .content = dialogForm(
                   form->form,
                   {textInput("house-sel-choice", "Buyer choice", form->choice, true),
                    moneyInput("house-sel-allowance", "Allowance", form->allowance),
                    moneyInput("house-sel-actual", "Actual", form->actual),
                    textInput("house-sel-vendor", "Vendor", form->vendor)}),
               .actions = {dialogButton("house-sel-cancel", "Cancel",
                                        [d] { Navigator::pop(*d, false); }),
                           dialogButton("house-sel-save", "Save", save)},
               .width = 400});
        }});
      }});
  if (!saved.value_or(false)) co_return;
  const std::string choice = trimText(form->choice->text());
  const std::string vendor = trimText(form->vendor->text());
  // A buyer choice with text in it makes the selection "selected"; with the field left empty or
  // blank the status stays as it was.
  co_await HousePlanService::instance().updateSelection(
      selection.copyWith(choice.empty() ? selection.status : "selected", choice,
                         form->allowance.amount(), form->actual.amount(), vendor));
  co_await load();
}

// Inspections.

Task<> HousePlanScreenState::scheduleInspection(HouseInspectionRecord inspection) {
  if (!canEdit()) co_return;
  const HouseDay today = house_day::today();
  // The range reaches 30 days back, so a visit that has already taken place can be entered, and
  // 540 days ahead.
  const auto picked =
      co_await showDatePicker(context(), {.initialDate = inspection.scheduledDate.value_or(today),
                                          .firstDate = house_day::addDays(today, -30),
                                          .lastDate = house_day::addDays(today, 540)});
  if (!picked) co_return;
  // Setting a date moves "needed" on to "scheduled". Any other status is kept, so a passed
  // inspection given a new date stays passed.
  co_await HousePlanService::instance().updateInspection(inspection.copyWith(
      inspection.status == "needed" ? "scheduled" : inspection.status, pickedDay(*picked)));
  co_await load();
}

// Passed and failed are both outcomes, so either step passes today as the completion day. The
// cycle runs on from "passed" to "failed" and then back to "needed", and it passes no scheduled
// date.
Task<> HousePlanScreenState::cycleInspection(HouseInspectionRecord inspection) {
  if (!canEdit()) co_return;
  const std::string next = nextOf(inspection.status, {"needed", "scheduled", "passed", "failed"});
  const bool completes = next == "passed" || next == "failed";
  co_await HousePlanService::instance().updateInspection(inspection.copyWith(
      next, std::nullopt, completes ? std::optional<HouseDay>(house_day::today()) : std::nullopt));
  co_await load();
}

// Lot and contract.

Task<> HousePlanScreenState::editLot() {
  if (!canEdit() || !bundle_) co_return;
  // A copy, and b refers into that copy. Both stay valid through the dialog and the write, even if
  // a reload replaces bundle_ in the meantime.
  const HouseRecord house = bundle_->house;
  const HouseBuilderInfo& b = house.builder;
  auto form =
      std::make_shared<LotForm>(LotForm{TextEditingController::create(b.community.value_or("")),
                                        TextEditingController::create(b.lotNumber.value_or("")),
                                        TextEditingController::create(b.block.value_or("")),
                                        TextEditingController::create(b.planName.value_or("")),
                                        MoneyField::of(b.contractPrice), b.coDate});
  const auto saved = co_await showDialog<bool>(
      context(), {.builder = [form](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [form](BuildContext& c, const StateSetter& set) {
          BuildContext* d = &c;
          const auto save = [form, d] { closeIfValid(*d, form->form); };
          // Worked out inside the inner builder, so a date just picked shows in the label, for
          // example "CO Mar 4, 2025". Without a date the label is the full term.
          const std::string co = form->coDate
                                     ? "CO " + intl::formatDate("MMM d, y", *form->coDate, "en")
                                     : "Certificate of occupancy";
          return AlertDialog(
              {.title = Text("Lot and contract"),
               .content = dialogForm(
                   form->form,
                   {textInput("house-lot-community", "Community / subdivision",
                              form->community, true),
                    textInput("house-lot-number", "Lot", form->lot),
                    textInput("house-lot-block", "Block", form->block),
                    textInput("house-lot-plan", "Plan name", form->plan),
                    moneyInput("house-lot-contract", "Contract price", form->contract),
                    ListTile({.key = ValueKey("house-lot-co"),
                              .title = Text(co),
                              .trailing = Icon(Icons::calendar_today),
                              .onTap =
                                  [form, d, set] {
                                    // The tap handler is no coroutine and cannot wait, so the
                                    // picker runs on its own and reports through the shared form.
                                    base::unawaited(pickCoDate(d, form, set));
                                  }})}),
               .actions = {dialogButton("house-lot-cancel", "Cancel",
                                        [d] { Navigator::pop(*d, false); }),
                           dialogButton("house-lot-save", "Save", save)},
               .width = 420,
               .maxContentHeightFactor = 0.7});
        }});
      }});
  if (!saved.value_or(false)) co_return;
  // The texts are trimmed, so a field of blanks counts as empty. The warranty starts on the
  // certificate's date: one picked day fills both fields.
  HouseBuilderInfo::Changes changes{.community = trimText(form->community->text()),
                                    .lotNumber = trimText(form->lot->text()),
                                    .block = trimText(form->block->text()),
                                    .planName = trimText(form->plan->text()),
                                    .contractPrice = form->contract.amount(),
                                    .warrantyStart = form->coDate,
                                    .coDate = form->coDate};
  // An empty field yields no amount, so the flag says outright that the contract price is to be
  // removed. It looks at the typed text, not at the parsed amount.
  changes.clearContract = trimText(form->contract.controller->text()).empty();
  // The job kind is handed on unchanged, as this dialog does not edit it.
  co_await HousePlanService::instance().updateHouse(
      house.copyWith({.builder = b.copyWith(b.jobKind, changes)}));
  co_await load();
}

// Site record.

Task<> HousePlanScreenState::addPunch() {
  if (!canEdit()) co_return;
  const auto title = co_await prompt("Punch item", "Touch up paint");
  // A cancelled prompt and an empty answer end alike: nothing is written and nothing is reloaded.
  if (!title || title->empty()) co_return;
  co_await HousePlanService::instance().addPunch(widget().houseId, *title);
  co_await load();
}

// The new value is the opposite of the flag in the row that was on screen, so the reload is needed
// before the next tap can turn it back.
Task<> HousePlanScreenState::togglePunch(HousePunch punch) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().setPunchDone(punch.id, !punch.isDone);
  co_await load();
}

// An empty status is not part of the cycle, so the first tap stores "draft", which is the word the
// row shows for it already. After "billed" the cycle returns to "draft".
Task<> HousePlanScreenState::cycleChangeOrder(HouseChangeOrder order) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().updateChangeOrderStatus(
      order.id, nextOf(order.status, {"draft", "approved", "billed"}));
  co_await load();
}

// Edits the log of today if there is one and otherwise starts a new one; the same dialog and the
// same upsert serve both.
Task<> HousePlanScreenState::dailyClose() {
  if (!canEdit() || !bundle_) co_return;
  // Taken once, so a dialog left open past midnight still saves to the day whose log it showed.
  const HouseDay today = house_day::today();
  const auto todays = houseLogOf(bundle_->dailyLogs, today);
  const std::string weather = todays ? todays->weather.value_or("") : "";
  // The control needs one of its own values as the selection, so a missing or unfamiliar weather
  // starts as "clear".
  auto form = std::make_shared<DailyForm>(
      DailyForm{weather == "rain" || weather == "snow" ? weather : "clear",
                TextEditingController::create(todays ? todays->notes.value_or("") : "")});
  const auto saved = co_await showDialog<bool>(
      context(), {.builder = [form](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [form](BuildContext& c, const StateSetter& set) {
          BuildContext* d = &c;
          return AlertDialog(
              {.title = Text("Daily close"),
               .content = Column(
                   {.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .mainAxisSize = MainAxisSize::min,
                    .spacing = 12,
                    .children = {SegmentedButton({.key = ValueKey("house-daily-weather"),
                                                  .segments = {{.value = "clear", .label = "Clear"},
                                                               {.value = "rain", .label = "Rain"},
                                                               {.value = "snow", .label = "Snow"}},
                                                  .selected = {form->weather},
                                                  .onSelectionChanged =
                                                      [form, set](std::vector<std::string> chosen) {
                                                        // An empty choice is ignored, which keeps the stored
                                                        // weather a valid segment.
                                                        if (!chosen.empty())
                                                          set([&] { form->weather = chosen[0]; });
                                                      }}),
                                 TextField({.key = ValueKey("house-daily-notes"),
                                            .controller = form->notes,
                                            .decoration = {.labelText = "What happened"},
                                            .autofocus = true,
                                            .maxLines = 4,
                                            .minLines = 2})}}),
               .actions = {dialogButton("house-daily-cancel", "Cancel",
                                        [d] { Navigator::pop(*d, false); }),
                           dialogButton("house-daily-save", "Save",
                                        [d] { Navigator::pop(*d, true); })},
               .width = 420});
        }});
      }});
  if (!saved.value_or(false)) co_return;
  // Notes left blank are passed as empty text rather than left out.
  co_await HousePlanService::instance().upsertDailyLog(
      widget().houseId, today, trimText(form->notes->text()), form->weather);
  co_await load();
}

// The title is required and the amount optional. An order without an amount is passed on without
// one, and its row then shows just the status.
Task<> HousePlanScreenState::addChangeOrder() {
  if (!canEdit()) co_return;
  auto form = std::make_shared<ChangeOrderForm>(
      ChangeOrderForm{TextEditingController::create(), MoneyField::of(std::nullopt)});
  const auto added = co_await showDialog<bool>(
      context(), {.builder = [form](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [form](BuildContext& c, const StateSetter&) {
          BuildContext* d = &c;
          // Add closes the dialog through the form's check, which covers both the required title
          // and the format of the amount. A minus is accepted here because the order may be a
          // credit.
          const auto add = [form, d] { closeIfValid(*d, form->form); };
          return AlertDialog(
              {.title = Text("Change order"),
               .content = dialogForm(
                   form->form,
                   {TextFormField({.key = ValueKey("house-change-title"),
                                   .controller = form->title,
                                   .decoration = {.labelText = "What changed"},
                                   .autofocus = true,
                                   .required = true}),
                    moneyInput("house-change-amount", "Amount", form->amount, true)}),
               .actions = {dialogButton("house-change-cancel", "Cancel",
                                        [d] { Navigator::pop(*d, false); }),
                           dialogButton("house-change-save", "Add", add)},
               .width = 400});
        }});
      }});
  // Trimmed and tested once more after the dialog, so that a title of blanks cannot be stored
  // whatever the form let through.
  const std::string title = trimText(form->title->text());
  if (!added.value_or(false) || title.empty()) co_return;
  co_await HousePlanService::instance().addChangeOrder(widget().houseId, title,
                                                       form->amount.amount());
  co_await load();
}

}  // namespace app
