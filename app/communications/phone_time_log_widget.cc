/*
 * Puts a call log on screen under an editable hourly rate, and lets calls be added by hand or
 * ticked and billed to a client. PhoneTimeLogState first takes a set of service functions, then
 * load() awaits the rate, the logs and the clients in turn and rebuilds from its own copies.
 * Logging a call passes through LogCallDialog, which hands back raw text that logCall() parses and
 * checks before CallLogService gets it. The ticks live in selected_ as call ids, which bill()
 * sends along with the picked client. Both of those paths end in another load(), so the list
 * always follows what the backend returns and is never patched locally.
 */
#include "app/communications/phone_time_log_widget.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/call_log_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// A missing key, a null and a non-string value all read as empty, and surrounding blanks are
// trimmed, so callers can test for "no text" with empty() alone.
std::string textOf(const base::Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? trimText(it->get<std::string>()) : std::string();
}

// Unlike textOf, this keeps absent apart from present but empty and doesn't trim, so
// clientListLabel receives the name parts as they are stored.
OptText optionalText(const base::Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a real JSON true counts; a missing key, null, 1 or "true" gives false.
bool flag(const base::Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

double numberOf(const base::Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Accepts integers only: 7 gives an id, while 7.0, "7" or null gives none. Callers must handle the
// empty case, since a row without an id can be shown but not selected.
std::optional<std::int64_t> idOf(const base::Json& row) {
  auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Whole minutes, halves away from zero, for any size of number.
std::string wholeMinutes(double minutes) {
  // The rounding comes before the printing because "%.0f" by itself usually sends ties to the even
  // number: 2.5 would print as 2, while std::round makes it 3 first.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::round(minutes));
  return buffer;
}

// A call's end must stay among the times the backend stores; anything longer is a typing slip.
constexpr double kLongestCallMinutes = 1e7;

std::string money(double amount) {
  return intl::formatCurrency(amount, "USD");
}

// Gives the rate field a fixed money-like form, so a stored 85 appears as 85.00 and 72.5 as 72.50.
std::string twoDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Works on a copy of the overrides and fills just the members left empty. The shared object stays
// unfilled, so one member can be replaced while the others fall through to the app's own, and a
// later change to it doesn't reach a screen that already took its copy.
PhoneTimeLogServices services() {
  PhoneTimeLogServices s = PhoneTimeLogServices::overrides();
  if (!s.defaultRate)
    s.defaultRate = [] { return CallLogService::instance().getDefaultHourlyRate(); };
  if (!s.listLogs) s.listLogs = [] { return CallLogService::instance().listLogs(); };
  if (!s.listClients) s.listClients = phoneTimeClients;
  return s;
}

}  // namespace

// Expects the client as a nested object under "clients"; a call with no client has none there and
// gives an empty label. The blank joining the two names is trimmed off when one is missing, so
// "Ann" with no last name gives "Ann", and no names at all give an empty string rather than a lone
// blank.
std::string phoneCallClientLabel(const base::Json& row) {
  auto it = row.find("clients");
  if (it == row.end() || !it->is_object()) return "";
  if (std::string company = textOf(*it, "company_name"); !company.empty()) return company;
  return trimText(optionalText(*it, "first_name").value_or("") + " " +
                  optionalText(*it, "last_name").value_or(""));
}

PhoneTimeLogServices& PhoneTimeLogServices::overrides() {
  // One instance for the whole process, built on first use and returned by reference, so an
  // assignment made through it is seen by each screen opened afterwards.
  static PhoneTimeLogServices s;
  return s;
}

base::Future<std::vector<PhoneTimeClient>> phoneTimeClients() {
  std::vector<PhoneTimeClient> out;
  const auto organization = AuthService::instance().currentOrganizationId();
  // With no current organization there is nothing to filter by, so the answer is an empty list
  // rather than an error or an unfiltered query.
  if (!organization) co_return out;
  auto query = SupaLoom::client()->from("clients");
  // The id breaks ties, so that pages neither overlap nor skip a row.
  query.select("id, company_name, first_name, last_name")
      .eq("organization_id", *organization)
      .order("company_name", false)
      .order("id", false);
  const base::Json rows = (co_await query.listAll()).toJson();
  // The row count is an upper limit for the result, as rows without a usable integer id are
  // dropped below.
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const auto id = idOf(row);
    // The id is what a picker sends back and what a call is linked by, so a row without one could
    // not be chosen meaningfully.
    if (!id) continue;
    out.push_back(
        {*id, clientListLabel(optionalText(row, "company_name"), optionalText(row, "first_name"),
                              optionalText(row, "last_name"))});
  }
  co_return out;
}

// A false result covers both no current organization and an update that matched no row. Failures
// of the request itself aren't caught here; they travel to the caller, and saveRate() turns them
// into a message.
base::Future<bool> saveDefaultPhoneRate(double rate) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return false;
  auto query = SupaLoom::client()->from("organizations");
  // Row-level security lets only owners and admins change the row; for anyone else the update
  // matches nothing, which reads back as no row.
  query.update({{"default_phone_rate", rate}}).eq("id", *organization).select("id");
  // The update asks for the id of what it changed, so the returned rows serve as proof of the
  // write: one row means saved, none means refused.
  const auto changed = co_await query.list();
  co_return !changed.empty();
}

namespace {

// What the dialog hands to logCall(). The minutes stay as typed text here, and phone and notes are
// untrimmed; parsing and trimming happen in logCall().
struct LoggedCall {
  std::string direction = "outbound";
  std::string phone;
  std::string minutes;
  std::optional<std::int64_t> clientId;
  bool billable = true;
  std::string notes;
};

// The "Log a call" dialog; pops with the inputs on Save, with nothing otherwise.
class LogCallDialog : public StatefulWidget {
 public:
  explicit LogCallDialog(std::vector<PhoneTimeClient> clients) : clients(std::move(clients)) {}
  std::vector<PhoneTimeClient> clients;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the unsaved inputs while the dialog is open. Choices and the switch are plain members
// changed through setState, whereas the text fields keep their text in controllers that are read
// once, on Save.
class LogCallDialogState : public State<LogCallDialog> {
 public:
  void dispose() override {
    phone_.reset();
    minutes_.reset();
    notes_.reset();
  }

  Widget build(BuildContext& context) override {
    // The button callbacks run after build has returned, so they keep a pointer to the context and
    // use it to pop this dialog.
    BuildContext* ctx = &context;
    // Dropdown values are strings, so ids are written out as decimal text and the empty string
    // stands for no client. A client with id 42 becomes the value "42", which inputs() turns back
    // into 42.
    std::vector<DropdownMenuItem<std::string>> clientItems{{"", Text("None")}};
    for (const auto& c : widget().clients)
      clientItems.push_back({std::to_string(c.id), Text(c.label)});
    return AlertDialog(
        {
            .title = Text("Log a call"),
            .content =
                ScrollableDialogContent(
                    {.child = Form({.key = form_, .child =
                         Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 12,
                                 .children =
                                     {
                                         DropdownButton<std::string>(
                                             {
                                                 .key = ValueKey("log-call-direction"),
                                                 .value = direction_,
                                                 .items =
                                                     {
                                                         {"outbound", Text("Outbound")},
                                                         {"inbound", Text("Inbound")}},
                                                 .onChanged =
                                                     [this](std::optional<std::string> v) {
                                                       // An empty value is ignored, so direction_ always
                                                       // holds one of the two listed choices.
                                                       if (v) setState([&] { direction_ = *v; });
                                                     },
                                                 .decoration = {.labelText = "Direction"},
                                                 .isExpanded = true,
                                             }),
                                         TextFormField(
                                             {.key = ValueKey("log-call-phone"),
                                              .controller = phone_,
                                              .decoration = {.labelText = "Phone"},
                                              .keyboardType = TextInputType::phone,
                                              .validator = phoneRule(context)}),
                                         NumberFormField(
                                             {.key = ValueKey("log-call-minutes"),
                                              .controller = minutes_,
                                              .decoration = {.labelText = "Minutes"},
                                              .rules = minutesRules()}),
                                         DropdownButton<std::string>(
                                             {
                                                 .key = ValueKey("log-call-client"),
                                                 .value =
                                                     client_,
                                                 .items =
                                                     std::
                                                         move(clientItems),
                                                 .onChanged =
                                                     [this](std::optional<std::string> v) {
                                                       // Here an empty value is meaningful, unlike for the
                                                       // direction: it falls back to the "None" entry.
                                                       setState([&] { client_ = v.value_or(""); });
                                                     },
                                                 .decoration = {.labelText = "Client (optional)"},
                                                 .isExpanded = true,
                                             }),
                                         SwitchListTile(
                                             {
                                                 .key = ValueKey("log-call-billable"),
                                                 .value =
                                                     billable_,
                                                 .onChanged =
                                                     [this](bool v) {
                                                       setState([&] { billable_ = v; });
                                                     },
                                                 .title = Text("Billable"),
                                             }),
                                         TextField({.key = ValueKey("log-call-notes"),
                                                    .controller = notes_,
                                                    .decoration = {.labelText = "Notes"},
                                                    .maxLines = 2}),
                                     }})}),
                     // Room for every field, notes included, on a 720-pixel window.
                     .maxHeightFactor = 0.8}),
            .actions = {TextButton({.key = ValueKey("log-call-cancel"),
                                    .onPressed = [ctx] { Navigator::pop(*ctx); },
                                    .child = Text("Cancel")}),
                        FilledButton({.key = ValueKey("log-call-save"),
                                      .onPressed =
                                          [this, ctx] {
                                            // The dialog stays open while a field says why
                                            // it cannot be logged.
                                            if (form_.currentState() &&
                                                !form_.currentState()->validate())
                                              return;
                                            // The inputs are copied out before the pop, so the
                                            // result doesn't depend on the controllers that
                                            // dispose() releases. Cancel pops without a value,
                                            // which logCall() sees as an empty optional.
                                            Navigator::pop(*ctx, inputs());
                                          },
                                      .child = Text("Save")})},
        });
  }

 private:
  // Minutes above 0 that a call can last; anything else gets the screen's own text.
  static NumberRules minutesRules() {
    // Zero is refused by the rule itself and the upper limit by the check: 0 and 10,000,001 both
    // get the same text, while 0.5 passes.
    return {.kind = NumberKind::decimal,
            .zero = false,
            .required = true,
            .refusedText = kPhoneCallIncomplete,
            .check = [](double minutes) -> std::optional<std::string> {
              if (minutes > kLongestCallMinutes) return kPhoneCallIncomplete;
              return std::nullopt;
            }};
  }
  // A blank phone says what the call needs; a typed one must read as a phone number.
  static FieldCheck phoneRule(BuildContext& context) {
    // Strings may be null when no localization is found in the context; the phone check then gets
    // false for Spanish instead of a null dereference.
    const auto* strings = Localizations::of<AppLocalizations>(context);
    FieldCheck phone = phoneCheck(strings && strings->isSpanish());
    // The check is captured by value because the returned function is called during validation,
    // long after this local has gone out of scope.
    return [phone](const std::string& text) -> std::optional<std::string> {
      if (trimText(text).empty()) return kPhoneCallIncomplete;
      return phone(text);
    };
  }

  LoggedCall inputs() const {
    LoggedCall call{.direction = direction_,
                    .phone = phone_->text(),
                    .minutes = minutes_->text(),
                    .billable = billable_,
                    .notes = notes_->text()};
    // Needs no guard against bad text, because client_ is either empty or an id that build() wrote
    // with std::to_string. Leaving clientId unset for "None" keeps it distinct from an id of 0.
    if (!client_.empty()) call.clientId = std::stoll(client_);
    return call;
  }

  std::string direction_ = "outbound";
  std::string client_;
  bool billable_ = true;
  std::shared_ptr<TextEditingController> phone_ = TextEditingController::create();
  // Starts at a valid length, so a quick entry needs just a phone number before Save accepts it.
  std::shared_ptr<TextEditingController> minutes_ = TextEditingController::create("15");
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  GlobalKey<FormState> form_;
};

std::shared_ptr<StateBase> LogCallDialog::createState() const {
  return std::make_shared<LogCallDialogState>();
}

// Owns everything the screen shows. Each async method awaits first and then changes fields inside
// setState, so a rebuild never sees a half-applied result.
class PhoneTimeLogState : public State<PhoneTimeLogWidget> {
 public:
  void initState() override {
    // Must come before load(), which calls these functions straight away; an unfilled
    // std::function would throw when called.
    services_ = services();
    load();
  }
  void dispose() override { rate_.reset(); }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions;
    // The button exists only while something is ticked, so bill() can't be started from here with
    // an empty selection.
    if (!selected_.empty()) {
      actions.push_back(TextButton({.key = ValueKey("phone-time-add-to-invoice"),
                                    .onPressed = [this] { bill(); },
                                    .child = Text("Add to invoice")}));
    }
    return Scaffold({
        // Back leaves the route even when it was reached without a page below it.
        .appBar = BaltruneAppBar({.title = kPhoneTimeTitle,
                                  .actions = std::move(actions),
                                  .leading = baltruneAppBarLeading(context, true)}),
        .body = loading_
                    ? Center(CircularProgressIndicator({.key = ValueKey("phone-time-loading")}))
                    : list(),
        .floatingActionButton = FloatingActionButton::extended({
            .key = ValueKey("phone-time-log-call"),
            .onPressed = [this] { logCall(); },
            .icon = Icon(Icons::phone),
            .label = Text("Log call"),
        }),
    });
  }

 private:
  // The heading and the rate field come before the calls in the same scrolling list, so a call's
  // list index is its place in logs_ plus this number.
  static constexpr int kHeaderRows = 2;

  Widget list() {
    // An empty log still takes one row, for its message. No calls give 2 + 1 = 3 rows, and five
    // calls give 2 + 5 = 7.
    const int rows = kHeaderRows + (logs_.empty() ? 1 : static_cast<int>(logs_.size()));
    return ListViewBuilder({
        .key = ValueKey("phone-time-list"),
        .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
        .itemCount = rows,
        .itemBuilder = [this](BuildContext& c, int i) -> Widget {
          const WexloomTheme& wx = WexloomTheme::of(c);
          if (i == 0) {
            return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                            .child = Text("Default billable rate", {.style = wx.titleMedium()})});
          }
          if (i == 1) return rateRow();
          // Past the two header rows, an empty log means that this is the message row; returning
          // here also keeps the lookup below from reading an empty vector.
          if (logs_.empty()) {
            return Padding(
                {.padding = EdgeInsets::all(32),
                 .child = Center(Text(kPhoneTimeEmpty, {.key = ValueKey("phone-time-empty"),
                                                        .textAlign = TextAlign::center}))});
          }
          // Row 2 is logs_[0]; with five calls the last row is 6, which maps to logs_[4].
          return callRow(wx, logs_[static_cast<std::size_t>(i - kHeaderRows)]);
        },
        .itemExtent = 64,
    });
  }

  // While savingRate_ is set the button gets an empty callback and a "…" label, so a second press
  // can't start another save before the first one has finished.
  Widget rateRow() {
    return Padding({
        .padding = EdgeInsets::fromLTRB(0, 0, 0, 16),
        // The button sits level with the field, below the field's label.
        .child = Row({.crossAxisAlignment = CrossAxisAlignment::end,
                      .spacing = 12,
                      .children = {Expanded({.child = Form({
                                                 .key = rateForm_,
                                                 .child = NumberFormField({
                                                     .key = ValueKey("phone-time-rate"),
                                                     .controller = rate_,
                                                     .decoration = {.labelText =
                                                                        "Hourly rate ($)"},
                                                     .rules = {.kind = NumberKind::decimal,
                                                               .required = true,
                                                               .refusedText = kPhoneRateInvalid},
                                                 })})}),
                                   Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                                            .child = FilledButton(
                                                {.key = ValueKey("phone-time-rate-save"),
                                                 .onPressed = savingRate_ ? std::function<void()>()
                                                                          : [this] { saveRate(); },
                                                 .child = Text(savingRate_ ? "…" : "Save")})})}}),
    });
  }

  Widget callRow(const WexloomTheme& wx, const base::Json& row) {
    const auto id = idOf(row);
    const std::string label = phoneCallClientLabel(row);
    const std::string phone = textOf(row, "phone_number");
    // The title leads with the client and falls back to the phone number. A 12.4 minute call for
    // Acme reads "Acme · 12 min" with phone and amount beneath; without a client the phone moves
    // up into the title and the amount stands alone below, so the number isn't shown twice.
    const std::string title = (label.empty() ? phone : label) + " · " +
                              wholeMinutes(numberOf(row, "duration_minutes")) + " min";
    const std::string amount = money(CallLogService::callAmount(row));
    const std::string subtitle = label.empty() ? amount : phone + " · " + amount;
    const bool billed = flag(row, "billed");
    // A call can be ticked only if it has an id to send, is billable and isn't billed yet. The id
    // test is part of this on purpose: the callback below dereferences id only when open is true.
    const bool open = id && flag(row, "billable") && !billed;
    // Ticks are looked up by id rather than by row position, so they stay with their calls when a
    // reload changes the order.
    const bool ticked = id && selected_.count(*id) > 0;
    // Rows lacking an id share the "none" key.
    const std::string key = "phone-call-" + (id ? std::to_string(*id) : std::string("none"));
    return CheckboxListTile({
        .key = ValueKey(key),
        .value = ticked,
        .onChanged = open ? std::function<void(std::optional<bool>)>(
                                [this, callId = *id](std::optional<bool> v) {
                                  // An absent checkbox value counts as unticked. Since selected_
                                  // is a set, ticking the same call again adds no second entry.
                                  setState([&] {
                                    if (v.value_or(false))
                                      selected_.insert(callId);
                                    else
                                      selected_.erase(callId);
                                  });
                                })
                          : std::function<void(std::optional<bool>)>(),
        .title = Text(title),
        .subtitle = Text(subtitle, {.style = TextStyle{.color = wx.secondaryText()}}),
        .secondary =
            billed ? Chip({.key = ValueKey(key + "-billed"), .label = Text("Billed")}) : Widget(),
        .controlAffinity = ListTileControlAffinity::leading,
    });
  }

  void snack(const std::string& text) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)}));
  }

  // Reads everything before touching the screen: if any of the three calls throws, the earlier
  // lists and the rate text stay as they were. loading_ starts true and isn't raised again here,
  // so the spinner belongs to the first load and later ones leave the list visible.
  Task<> load() {
    try {
      const double rate = co_await services_.defaultRate();
      auto logs = co_await services_.listLogs();
      auto clients = co_await services_.listClients();
      // Fills the field from the stored rate on each successful load, before the rebuild that
      // shows it.
      rate_->setText(twoDecimals(rate));
      setState([&] {
        logs_ = std::move(logs);
        clients_ = std::move(clients);
        loading_ = false;
      });
    } catch (const std::exception& e) {
      // Cleared on failure too, otherwise the spinner would stay for good and hide the rate field
      // and the list.
      setState([&] { loading_ = false; });
      snack(kPhoneLogLoadFailed + std::string(e.what()));
    }
  }

  Task<> saveRate() {
    if (!AuthService::instance().currentOrganizationId()) co_return;
    // The field keeps what was typed and says why under itself; the bar says it too.
    const bool valid = !rateForm_.currentState() || rateForm_.currentState()->validate();
    const auto rate = readNumber(rate_->text(), NumberKind::decimal);
    // Parsed again because the form reports validity but not the number. Zero passes, so a default
    // rate of 0.00 can be saved; a negative or unreadable one is refused.
    if (!valid || !rate || *rate < 0) {
      snack(kPhoneRateInvalid);
      co_return;
    }
    setState([&] { savingRate_ = true; });
    // Both outcomes end up in one string, so the flag is reset and the message shown in a single
    // place after the try block, whichever way the request went.
    std::string outcome;
    try {
      // The awaited result picks the message: true for a changed row, false when the backend let
      // none change.
      outcome = co_await saveDefaultPhoneRate(*rate) ? kPhoneRateSaved : kPhoneRateAdminsOnly;
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    setState([&] { savingRate_ = false; });
    snack(outcome);
  }

  Task<> logCall() {
    // The builder holds its own copy of the clients, so a change to clients_ while the dialog is
    // open doesn't affect the list it offers.
    auto call = co_await showDialog<LoggedCall>(
        context(),
        {.builder = [clients = clients_](BuildContext&) { return make<LogCallDialog>(clients); }});
    if (!call) co_return;
    const std::string phone = trimText(call->phone);
    // Unreadable text becomes 0, which the next test refuses along with real zeros.
    const double minutes = readNumber(call->minutes, NumberKind::decimal).value_or(0);
    // Repeats the dialog's limits, because Save skips validation if the form has no state. Written
    // as !(minutes > 0) rather than minutes <= 0, the test also stops a NaN, for which every
    // comparison is false.
    if (phone.empty() || !(minutes > 0) || minutes > kLongestCallMinutes) {
      snack(kPhoneCallIncomplete);
      co_return;
    }
    // Notes of blanks alone are sent as absent, not as an empty string.
    const std::string notes = trimText(call->notes);
    co_await CallLogService::instance().logCall(
        call->billable, call->clientId,
        notes.empty() ? std::nullopt : std::optional<std::string>(notes), phone, minutes,
        {.direction = call->direction});
    // The new call isn't added to logs_ by hand; reading again gives it the id, rate and client
    // the row needs.
    co_await load();
  }

  Task<> bill() {
    std::vector<SimpleDialogChoice> choices;
    choices.reserve(clients_.size());
    // The same id-as-text form as in the dialog, so the chosen value can be parsed back without
    // looking the client up.
    for (const auto& c : clients_) choices.push_back({std::to_string(c.id), c.label});
    const auto chosen = co_await showSimpleDialog(context(), "Bill to client", std::move(choices));
    // Leaving the dialog without a choice keeps the ticks, so billing can be started again.
    if (!chosen) co_return;
    // Taken from the set after the choice is made, which gives distinct ids in ascending order.
    std::vector<std::int64_t> ids(selected_.begin(), selected_.end());
    const auto error = co_await CallLogService::instance().addToInvoice(ids, std::stoll(*chosen));
    // A returned text means failure here, and it is shown as is. The ticks stay, so the same calls
    // can be tried again.
    if (error) {
      snack(*error);
      co_return;
    }
    // Cleared only after success, which also removes the "Add to invoice" button; the reload then
    // fetches the calls' new state.
    setState([&] { selected_.clear(); });
    snack(kPhoneTimeBilled);
    co_await load();
  }

  PhoneTimeLogServices services_;
  // Kept as raw rows, which callRow() reads field by field and tolerates missing or mistyped
  // values in.
  std::vector<base::Json> logs_;
  std::vector<PhoneTimeClient> clients_;
  bool loading_ = true;
  // Call ids, not list positions. Entries come from rows that were open when ticked, and load()
  // leaves the set alone.
  std::set<std::int64_t> selected_;
  std::shared_ptr<TextEditingController> rate_ = TextEditingController::create();
  GlobalKey<FormState> rateForm_;
  bool savingRate_ = false;
};

}  // namespace

std::shared_ptr<StateBase> PhoneTimeLogWidget::createState() const {
  return std::make_shared<PhoneTimeLogState>();
}

}  // namespace app
