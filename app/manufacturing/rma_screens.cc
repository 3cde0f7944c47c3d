/*
 * Shows the list of returned parts and lets the user raise a return or record its next step. The
 * list state reads the returns from RmaService and filters them on screen; a row's menu sends a
 * new status, after a one-field dialog where a serial or a credit amount is wanted, and then reads
 * the list again. The raise sheet is its own modal: it can look up the warranty of the machine
 * named in it, creates the return, and closes with true so that the list knows to reload. Calls to
 * the services are coroutines, so the code after an await first checks that the widget is still
 * mounted. The sheet also numbers its warranty lookups, so that a late answer cannot replace a
 * newer one.
 */
#include "app/manufacturing/rma_screens.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/services/returns/rma_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/refresh_keys.h"
#include "app/widgets/snack_message.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

const IconData kFilter{0xef4f};            // filter_alt
const IconData kFilterOff{0xeb32};         // filter_alt_off
const IconData kReturn{0xe860};            // assignment_return
const IconData kTruck{0xe558};             // local_shipping
const IconData kReturnArrow{0xe31b};       // keyboard_return

// Reads the exception being handled, so it has something to describe only inside a catch block.
// Callers turn it into a string there and use that string afterwards.
std::string failureText() { return app::failureText(std::current_exception()); }

// Turns an optional field's text into a value or none: " A12 " gives "A12", while "" and "   "
// give none, so a blank field is sent as absent and not as an empty string.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

// The status an action records and the text it is offered under.
constexpr std::pair<const char*, const char*> kActions[] = {
    {"authorised", "Vendor authorised"},
    {"shipped", "Sent back"},
    {"replaced", "Replacement received"},
    {"credited", "Credited"},
    {"rejected", "Refused"},
};

// A credit is an amount of 0 or more; blank records none.
const NumberRules kCreditRules{.kind = NumberKind::money,
                               .refusedText = "Enter an amount like 1250.50."};

// Why a typed text is refused, or none when it is taken.
using FieldCheck = std::function<std::optional<std::string>(const std::string&)>;

// A one-field dialog; the field's text on "Save", none otherwise. A refused text keeps the dialog
// open with the reason under the field.
base::Future<std::optional<std::string>> askOneField(BuildContext& context, std::string title,
                                                     std::string label, std::string hint,
                                                     TextInputType keyboard,
                                                     FieldCheck check = {},
                                                     std::optional<NumberRules> number = {}) {
  // The controller and the error box are shared pointers copied into the closures, because the
  // builder can run again for the same dialog: each run must find the text typed so far and the
  // latest refusal. The strings are taken by value for a similar reason, as the coroutine is
  // suspended while the dialog is open.
  auto field = TextEditingController::create();
  auto error = std::make_shared<std::optional<std::string>>();
  GlobalKey<FormState> form;
  const auto saved = co_await showDialog<bool>(
      context, {.builder = [=](BuildContext&) {
        // Gives the dialog a setter of its own. Save uses it to rebuild the field with the refusal
        // under it, without touching the screen that opened the dialog.
        return StatefulBuilder({.builder = [=](BuildContext& c, const StateSetter& set) {
          // The buttons pop through the dialog's inner context, not through the context the caller
          // passed in.
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text(title),
              .content =
                  number ? Form({.key = form,
                                 .child = NumberFormField({.key = ValueKey("rma-dialog-field"),
                                                           .controller = field,
                                                           .decoration = {.labelText = label,
                                                                          .hintText = hint},
                                                           .rules = *number,
                                                           .autofocus = true})})
                         : TextField({.key = ValueKey("rma-dialog-field"),
                                      .controller = field,
                                      .decoration = {.labelText = label,
                                                     .hintText = hint,
                                                     .errorText = *error},
                                      .autofocus = true,
                                      .keyboardType = keyboard}),
              .actions = {TextButton({.key = ValueKey("rma-dialog-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("rma-dialog-save"),
                                        .onPressed =
                                            [ctx, set, check, field, error, form] {
                                              // The form exists only when number rules were given,
                                              // and then it shows its own refusal text. For a
                                              // plain text field the key has no state, and control
                                              // goes straight on to the check.
                                              if (auto* state = form.currentState();
                                                  state && !state->validateAndSave())
                                                return;
                                              // With no check supplied nothing is refused here;
                                              // calling an empty std::function would throw.
                                              auto refused = check ? check(field->text())
                                                                   : std::nullopt;
                                              // Returns without popping, so the awaiting caller
                                              // stays suspended and the typed text is kept for
                                              // correction.
                                              if (refused) {
                                                set([&] { *error = std::move(refused); });
                                                return;
                                              }
                                              Navigator::pop(*ctx, true);
                                            },
                                        .child = Text("Save")})},
          });
        }});
      }});
  // Cancel pops false, and a dialog closed without a result leaves the optional empty; both become
  // none.
  if (!saved || !*saved) co_return std::nullopt;
  // The text goes back untrimmed. Saving a blank field gives "", which callers must keep apart
  // from none: the first means "record it without a value", the second "do nothing".
  co_return field->text();
}

}  // namespace

// ---- The raise-return sheet.

class RaiseRmaSheetState : public State<RaiseRmaSheet> {
 public:
  // A machine serial handed in by the opener is looked up at once, so the warranty box can appear
  // without a press. A blank one is skipped, as _check would then only go on to clear a box that
  // is not there.
  void initState() override {
    machine_->setText(widget().machineSerial.value_or(""));
    if (!trimText(machine_->text()).empty()) _check();
  }

  // Rebuilds the sheet from the state fields. The warranty box sits between the machine field and
  // the failure choice, and only while there is a status or an error to tell.
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<std::string>> failures;
    // The dropdown works with string ids, so each failure is turned into its id here and back
    // through fromId when one is chosen.
    for (RmaFailure f : RmaFailures::all())
      failures.push_back({std::string(RmaFailures::id(f)), Text(std::string(RmaFailures::label(f)))});
    std::vector<Widget> body{
        Text("Return a part", {.style = theme.titleLarge()}),
        SegmentedButton({.key = ValueKey("rma-direction"),
                         .segments = {{.value = std::string(RmaDirections::id(RmaDirection::toVendor)),
                                       .label = "To vendor"},
                                      {.value = std::string(RmaDirections::id(RmaDirection::fromCustomer)),
                                       .label = "From customer"}},
                         .selected = {std::string(RmaDirections::id(direction_))},
                         .onSelectionChanged = [this](std::vector<std::string> chosen) {
                           // front() on an empty vector is undefined, so an empty selection is
                           // ignored and the old direction stays.
                           if (!chosen.empty())
                             setState([&] { direction_ = RmaDirections::fromId(chosen.front()); });
                         }}),
        TextField({.key = ValueKey("rma-part"),
                   .controller = part_,
                   .decoration = {.labelText = "Part number"},
                   .autofocus = true}),
        TextField({.key = ValueKey("rma-serial"),
                   .controller = serial_,
                   .decoration = {.labelText = "Serial of the failed part"}}),
        TextField({.key = ValueKey("rma-machine"),
                   .controller = machine_,
                   .decoration = {.labelText = "Machine serial",
                                  .suffixIcon = IconButton({.key = ValueKey("rma-check"),
                                                            .onPressed = [this] { _check(); },
                                                            .tooltip = "Check warranty",
                                                            .child = Icon(Icons::verified)})},
                   .onSubmitted = [this](const std::string&) { _check(); }}),
    };
    // One of the two is set whenever the box is built, which is what allows the text below to read
    // warrantyError_ when there is no status.
    if (status_ || warrantyError_) {
      // A failed lookup counts as not covered for colour and icon only; the text still says that
      // the check failed.
      const bool covered = status_ && status_->covered;
      const Color tint = covered ? theme.success() : theme.warning();
      body.push_back(Container(
          {.key = ValueKey("rma-warranty"),
           .padding = EdgeInsets::all(12),
           .decoration = BoxDecoration{.color = tint.withOpacity(0.15),
                                       .borderRadius = BorderRadius::circular(8)},
           .child = Row({.spacing = 8,
                         .children = {Icon(covered ? Icons::verified : Icons::info),
                                      Expanded({.child = Text(status_ ? status_->summary()
                                                                      : *warrantyError_)})}})}));
    }
    body.push_back(DropdownButton<std::string>(
        {.key = ValueKey("rma-failure"),
         .value = std::string(RmaFailures::id(failure_)),
         .items = std::move(failures),
         .onChanged = [this](std::optional<std::string> v) {
           // A change to no value is ignored, so failure_ holds a valid reason at any time.
           if (v) setState([&] { failure_ = RmaFailures::fromId(*v); });
         },
         .decoration = {.labelText = "What went wrong"},
         .isExpanded = true}));
    body.push_back(TextField({.key = ValueKey("rma-detail"),
                              .controller = detail_,
                              .decoration = {.labelText = "Detail for the vendor",
                                             .hintText = "No output on channel 2 after 20 minutes"},
                              .maxLines = 3,
                              .textCapitalization = TextCapitalization::sentences}));
    // While a submit is running both buttons get an empty callback, so Cancel cannot pop the sheet
    // under the request and a second press does not raise a second return.
    body.push_back(Row(
        {.mainAxisAlignment = MainAxisAlignment::end,
         .spacing = 8,
         .children = {TextButton({.key = ValueKey("rma-cancel"),
                                  .onPressed = busy_ ? std::function<void()>()
                                                     : [ctx] { Navigator::pop(*ctx, false); },
                                  .child = Text("Cancel")}),
                      FilledButton({.key = ValueKey("rma-submit"),
                                    .onPressed = busy_ ? std::function<void()>() : [this] { _submit(); },
                                    .child = busy_ ? SizedBox({.width = 18,
                                                               .height = 18,
                                                               .child = CircularProgressIndicator(
                                                                   {.strokeWidth = 2})})
                                                   : Text("Raise return")})}}));
    // The bottom padding follows the view insets, which lifts the sheet above an on-screen
    // keyboard; the scroll view takes care of what no longer fits.
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, MediaQuery::of(context).viewInsets.bottom),
         .child = SingleChildScrollView(
             {.padding = EdgeInsets::all(20),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 12,
                               .children = std::move(body)})})});
  }

 private:
  // A failed lookup says so and leaves no status behind: sending "not covered" for a machine
  // that may well be covered would be wrong.
  Task<> _check() {
    // Takes a number for this lookup, and an answer counts only if no later lookup has started.
    // For example, "M1" is checked as 1, then "M2" as 2: when the answer for "M1" arrives, 1 no
    // longer equals checks_ and it is dropped.
    const int check = ++checks_;
    const std::string serial = trimText(machine_->text());
    // Set before the first await, so that _submit can see which serial is being looked up.
    checking_ = serial;
    // A blank serial clears the box. The counter has already moved on, so an answer still under
    // way for an earlier serial cannot bring the box back.
    if (serial.empty()) {
      _show(serial, std::nullopt, std::nullopt);
      co_return;
    }
    std::optional<WarrantyStatus> status;
    try {
      // Two lookups in a row: the serial finds the machine record, and the record's id finds its
      // warranty status.
      const auto machine = co_await WarrantyService::instance().findBySerial(serial);
      if (!mounted() || check != checks_) co_return;
      const auto id = machine ? base::json::optional<std::string>(*machine, "id") : std::nullopt;
      // An unknown machine, or a record without an id, leaves the box empty. It is not reported as
      // "not covered", since nothing is known about its cover.
      if (!id) {
        _show(serial, std::nullopt, std::nullopt);
        co_return;
      }
      status = co_await WarrantyService::instance().statusFor(*id);
    } catch (...) {
      // The failure of an overtaken lookup is dropped like its answer would be. checking_ is then
      // left alone, because it belongs to the newer lookup.
      const std::string failure = failureText();
      if (mounted() && check == checks_)
        _show(serial, std::nullopt, "Could not check the warranty: " + failure);
      co_return;
    }
    if (mounted() && check == checks_) _show(serial, std::move(status), std::nullopt);
  }

  // Ends a lookup: clears the running mark and stores the result together with the serial it
  // belongs to. Callers pass a status, an error or neither, never both; neither removes the box.
  void _show(const std::string& serial, std::optional<WarrantyStatus> status,
             std::optional<std::string> error) {
    checking_.reset();
    setState([&] {
      checkedSerial_ = serial;
      status_ = std::move(status);
      warrantyError_ = std::move(error);
    });
  }

  // Sends the return in a fixed order: require a part number, mark the sheet busy, bring the
  // warranty status up to date, create, then close. A failed create leaves the sheet open with its
  // fields as typed.
  Task<> _submit() {
    // Guards the time before the rebuild that takes the button's callback away.
    if (busy_) co_return;
    const std::string part = trimText(part_->text());
    if (part.empty()) {
      snack(context(), "Which part is going back?");
      co_return;
    }
    // Must come before the first await, or a second press during the warranty lookup would get
    // past the guard above.
    setState([&] { busy_ = true; });
    // Read once, so the serial in the request and the one the status is compared with are the
    // same, even if the field is edited during the lookup.
    const std::string machine = trimText(machine_->text());
    // A check still running for this serial is asked again and awaited, and so is a status
    // shown for another serial (edited since): the box and the flag sent then name this machine.
    const bool running = checking_ && *checking_ == machine;
    // If the box speaks of "M1" and the field now says "M2", the status is stale and "M2" is
    // looked up. A serial typed with no box showing and no lookup running for it is neither stale
    // nor running, so it is sent without a lookup.
    const bool stale = (status_ || warrantyError_) && checkedSerial_ != machine;
    if (!machine.empty() && (running || stale)) {
      // Asking again raises checks_, so the lookup already running is overtaken and this awaited
      // one settles the box.
      co_await _check();
      if (!mounted()) co_return;
    }
    // The flag is sent only for a status that belongs to this serial. If another check was started
    // during the wait, checking_ is set or checkedSerial_ differs, and the flag is left out. None
    // then means "not known", which is different from false, "checked and not covered".
    const bool ownStatus = status_ && !checking_ && checkedSerial_ == machine;
    NewRma rma{.buildOrderId = widget().buildOrderId,
               .direction = direction_,
               .failureReason = failure_,
               .failureDetail = trimmedOrNone(detail_->text()),
               .machineSerial = trimmedOrNone(machine),
               .partNumber = part,
               .serialNumber = trimmedOrNone(serial_->text()),
               .underWarranty = ownStatus ? std::optional<bool>(status_->covered) : std::nullopt};
    // Declared outside the try block because the number is needed for the message after it.
    std::optional<Rma> raised;
    try {
      raised = co_await RmaService::instance().create(std::move(rma));
    } catch (...) {
      const std::string failure = failureText();
      if (!mounted()) co_return;
      // Gives the buttons their callbacks back so the user can try again. On success busy_ stays
      // true, since the sheet is about to close.
      setState([&] { busy_ = false; });
      snack(context(), failure);
      co_return;
    }
    if (!mounted()) co_return;
    // The message is shown before the pop, while the sheet's context is still in the tree. The
    // true popped here is what showRaiseRmaSheet passes on to its caller.
    BuildContext& c = context();
    snack(c, raised->rmaNumber + " raised.");
    Navigator::pop(c, true);
  }

  std::shared_ptr<TextEditingController> part_ = TextEditingController::create(),
                                         serial_ = TextEditingController::create(),
                                         machine_ = TextEditingController::create(),
                                         detail_ = TextEditingController::create();
  RmaDirection direction_ = RmaDirection::toVendor;
  RmaFailure failure_ = RmaFailure::failedInTest;
  // At most one of the status and the error is set; both are replaced together in _show.
  std::optional<WarrantyStatus> status_;
  std::optional<std::string> warrantyError_;
  // The serial the shown status was checked for, and the one a running check is for.
  std::optional<std::string> checkedSerial_, checking_;
  // The number of the latest lookup. It only grows, and a lookup compares its own number with it
  // after waiting.
  int checks_ = 0;
  bool busy_ = false;
};

std::shared_ptr<StateBase> RaiseRmaSheet::createState() const {
  return std::make_shared<RaiseRmaSheetState>();
}

// Completes when the sheet closes, with true only if a return was raised. Cancel pops false, and a
// sheet dismissed without a result counts as false too.
base::Future<bool> showRaiseRmaSheet(BuildContext& context, std::optional<std::int64_t> buildOrderId,
                                     std::optional<std::string> machineSerial) {
  const auto raised = co_await showModalBottomSheet<bool>(
      context, {.builder = [buildOrderId, machineSerial](BuildContext&) -> Widget {
                  return std::make_shared<RaiseRmaSheet>(buildOrderId, machineSerial);
                },
                .isScrollControlled = true});
  co_return raised.value_or(false);
}

// ---- The list.

class RmaListScreenState : public State<RmaListScreen> {
 public:
  void initState() override { _load(); }

  // The filter button only flips openOnly_ and rebuilds; the returns already read are filtered
  // again without asking the service. Its icon shows the present state, while its tooltip names
  // what a press will do.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Returns",
            .actions = {IconButton({.key = ValueKey("rma-filter"),
                                    .onPressed = [this] { setState([&] { openOnly_ = !openOnly_; }); },
                                    .tooltip = openOnly_ ? "Show all" : "Show open only",
                                    .child = Icon(openOnly_ ? kFilter : kFilterOff)}),
                        IconButton({.key = ValueKey("rma-refresh"),
                                    .onPressed = [this] { _load(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(context),
        .floatingActionButton = FloatingActionButton::extended({.key = ValueKey("rma-new"),
                                                                .onPressed = [this] { _raise(); },
                                                                .icon = Icon(kReturn),
                                                                .label = Text("New return")}),
    });
  }

 private:
  // Picks one of three views, in this order: the spinner while a read runs, the failure with its
  // retry button, then the rows. The spinner also takes the place of an existing list during a
  // refresh.
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("rma-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the returns.", *error_, [this] { _load(); },
                                 "rma-retry");
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows;
    for (const Rma& r : rmas_)
      if (!openOnly_ || r.isOpen()) rows.push_back(row(r, theme));
    // Tells an empty list from a filtered one: three closed returns with the filter on give
    // "Nothing open.", while no returns at all give "Nothing has been sent back." The text is
    // still placed in the list view, so refreshing works there as well.
    if (rows.empty()) {
      rows.push_back(SizedBox({.height = 120}));
      rows.push_back(Center(Text(openOnly_ && !rmas_.empty() ? "Nothing open."
                                                             : "Nothing has been sent back.")));
    } else {
      rows.push_back(SizedBox({.height = 96}));  // room for the floating button
    }
    // Hands back the future of the load, so the refresh can be followed until the list has been
    // read.
    return RefreshKeys(context, {.key = ValueKey("rma-list-refresh"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                 .child = ListView({.children = std::move(rows)})});
  }

  // Builds one card with a two-line subtitle: the failure, serials and cover first, then the
  // status, credit and date. Missing or blank parts are left out along with their separator.
  Widget row(const Rma& r, const WexloomTheme& theme) {
    std::string first(RmaFailures::label(r.failureReason));
    if (r.serialNumber && !r.serialNumber->empty()) first += " · S/N " + *r.serialNumber;
    if (r.machineSerial && !r.machineSerial->empty()) first += " · Machine " + *r.machineSerial;
    // Cover that is unknown and cover that was denied look the same here: neither adds the words.
    if (r.underWarranty.value_or(false)) first += " · Under warranty";
    std::string second = r.statusLabel();
    if (r.creditAmount)
      second += " · " + intl::formatCurrency(*r.creditAmount, "USD") + " credited";
    // Converted first, so the day shown is the one on the user's own clock.
    second += " · " + intl::formatDate("yMMMd", r.createdAt.toLocal());
    // Copied because the menu callback can run after this call, and a reload replaces the list
    // that r refers to.
    const std::int64_t id = r.id;
    // Stays empty for a return that is no longer open, so no further step is offered for it.
    Widget trailing;
    if (r.isOpen())
      trailing = PopupMenuButton({.key = ValueKey("rma-menu-" + std::to_string(id)),
                                  .itemBuilder = [](BuildContext&) {
                                    std::vector<PopupMenuItem> items;
                                    // Every open return gets the same actions, whatever its
                                    // present status. The value, not the label, is what onSelected
                                    // receives and _advance sends on.
                                    for (const auto& [value, label] : kActions)
                                      items.push_back({value, Text(label)});
                                    return items;
                                  },
                                  .onSelected = [this, id](const std::string& v) { _advance(id, v); },
                                  .icon = Icon(Icons::more_vert)});
    return Card({.child = ListTile(
                     {.key = ValueKey("rma-row-" + std::to_string(id)),
                      .leading = Icon(r.direction == RmaDirection::toVendor ? kTruck : kReturnArrow,
                                      {.color = theme.secondaryText()}),
                      .title = Text(r.rmaNumber + " · " +
                                    (r.partNumber && !r.partNumber->empty() ? *r.partNumber : "Part")),
                      .subtitle = Text(first + "\n" + second),
                      .trailing = std::move(trailing),
                      .isThreeLine = true})});
  }

  // Reads the whole list and settles the view in one setState, for success and failure alike. A
  // failure is kept as text until after the handler, so that both paths share the same steps.
  Task<> _load() {
    setState([&] { loading_ = true; });
    std::vector<Rma> rmas;
    std::optional<std::string> failure;
    try {
      rmas = co_await RmaService::instance().list();
    } catch (...) {
      failure = failureText();
    }
    if (!mounted()) co_return;
    // Without a list read yet an empty one would claim nothing was ever sent back.
    const bool firstLoad = !loaded_;
    // If the first read fails, the failure view appears, and it stays if the retry fails too,
    // since loaded_ is still false. Once one read has succeeded, a failed refresh keeps the old
    // rows and reports itself in a message instead.
    setState([&] {
      if (!failure) {
        rmas_ = std::move(rmas);
        loaded_ = true;
        error_.reset();
      } else if (firstLoad) {
        error_ = failure;
      }
      loading_ = false;
    });
    if (failure && !firstLoad) snack(context(), *failure);
  }

  // Records a new status for one return, asking first where the status carries a value. The
  // strings compared here must match the values in kActions, or the question would be skipped. The
  // status is taken by value because it must outlive the menu callback while the dialog is open.
  Task<> _advance(std::int64_t id, std::string status) {
    std::optional<double> amount;
    std::optional<std::string> serial;
    if (status == "replaced") {
      const auto text = co_await askOneField(context(), "Replacement received",
                                             "Serial of the replacement",
                                             "Leave blank if it is not serialised",
                                             TextInputType::text);
      // Cancelling records nothing at all, whereas saving a blank field goes on and records the
      // replacement without a serial.
      if (!text || !mounted()) co_return;
      serial = trimmedOrNone(*text);
    } else if (status == "credited") {
      // A typed amount that reads as no number would be lost: refused, not recorded as none.
      const auto text = co_await askOneField(context(), "Credited", "Credit amount", "",
                                             TextInputType::decimal, {}, kCreditRules);
      if (!text || !mounted()) co_return;
      // Read with the same number kind the dialog validated with. A blank field gives no amount
      // and the credit is still recorded.
      amount = readNumber(*text, kCreditRules.kind);
      if (!amount && !trimText(*text).empty()) co_return;
    }
    try {
      // At most one of amount and serial is set, as each status asks for one value or none.
      co_await RmaService::instance().setStatus(id, status, amount, serial);
    } catch (...) {
      const std::string failure = failureText();
      if (mounted()) snack(context(), failure);
      co_return;
    }
    // The list is read again rather than changed in place, so the row shows what the service now
    // holds and may drop out under the open-only filter.
    if (mounted()) co_await _load();
  }

  // Reloads only after a return was raised; a cancelled sheet leaves the list as it is.
  Task<> _raise() {
    const bool raised = co_await showRaiseRmaSheet(context());
    if (mounted() && raised) _load();
  }

  std::vector<Rma> rmas_;
  std::shared_ptr<FocusNode> keys_ = FocusNode::create({.debugLabel = "returns", .skipTraversal = true});
  // Starts true so that the first build shows the spinner and not an empty list.
  bool loading_ = true;
  // Becomes true with the first successful read and is not reset, which is how _load tells a first
  // load from a refresh.
  bool loaded_ = false;
  // Set only while no list has been read, and cleared by the first success.
  std::optional<std::string> error_;
  bool openOnly_ = true;
};

std::shared_ptr<StateBase> RmaListScreen::createState() const {
  return std::make_shared<RmaListScreenState>();
}

}  // namespace app
