/*
 * Draws a house's plan screen and runs the actions started from it: loading, changing the
 * homeowner and sending the plan to the crew. The state's load() fills the shared bundle_ and
 * crew_, and build() turns them into a spinner, an error line or four tabs with a send bar below.
 * Edits pass canEdit(), write through a service and then call load() again, so the widgets show
 * what was read back and not a local guess. Free functions supply the back button, page frame,
 * error view and send texts. The prompts and list helpers serve the tabs.
 */
#include "app/plan/house_plan_screen.h"

#include <cmath>
#include <exception>
#include <functional>
#include <vector>

#include "app/models/two_product_ops.h"
#include "app/plan/house_homeowner_sheet.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/house_plan/plan_publish_service.h"
#include "app/services/identity/app_area.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// Jobs are named even at zero, while materials appear only when some were linked. With 3 created,
// 2 updated and 5 materials the text is "Sent to crew: 3 new jobs, 2 updated, 5 materials."; with
// no materials it ends after "2 updated".
std::string houseSendMessage(const PlanPublishResult& r) {
  std::string text = "Sent to crew: " + std::to_string(r.jobsCreated) + " new jobs, " +
                     std::to_string(r.jobsUpdated) + " updated";
  if (r.materialsLinked > 0) text += ", " + std::to_string(r.materialsLinked) + " materials";
  return text + ".";
}

// The house record decides first: without a homeowner on it, the second argument is not looked at.
// A house that has one but comes with no client record falls back to "the homeowner", so the
// caption never needs the client to be loaded.
std::string houseSendCaption(const HouseRecord& house,
                             const std::optional<HouseClientRef>& homeowner) {
  if (!house.hasHomeowner())
    return "No homeowner yet — Send to crew still creates jobs on this house. Add the owner "
           "anytime.";
  return "Jobs publish to " + (homeowner ? homeowner->displayName : "the homeowner") + ".";
}

// The callback keeps a pointer to the build context, so the context must live as long as the
// button can be pressed.
Widget housePlanBackButton(BuildContext& context, Key key) {
  BuildContext* ctx = &context;
  return IconButton({.key = std::move(key),
                     .onPressed =
                         [ctx] {
                           // The router and its history are looked up at the press, not when the
                           // button is built. When nothing is left to pop, for example if this
                           // page is the first in the history, the press goes to the plan list so
                           // the user is not stuck.
                           Router& router = Router::of(*ctx);
                           if (router.canPop())
                             router.pop();
                           else
                             router.go("/plan");
                         },
                     .tooltip = "Back",
                     .child = Icon(Icons::arrow_back)});
}

// Turns off the automatic leading widget because it passes its own back button, which knows the
// /plan fallback. build() repeats this frame by itself since it also needs a tab strip and a
// bottom bar.
Widget housePlanPage(BuildContext& context, Key backKey, const std::string& title, Widget body) {
  const auto& theme = WexloomTheme::of(context);
  return Scaffold({.appBar = AppBar({.leading = housePlanBackButton(context, std::move(backKey)),
                                     .automaticallyImplyLeading = false,
                                     .title = Text(title, {.style = theme.titleLarge()}),
                                     .backgroundColor = theme.primaryBackground(),
                                     .foregroundColor = theme.primaryText()}),
                   .body = std::move(body),
                   .backgroundColor = theme.primaryBackground()});
}

// The prefix keeps widget keys distinct between pages: "crew" would give "crew-error" and
// "crew-retry". The column takes its minimum height so that Center can place text and button in
// the middle.
Widget housePlanLoadError(BuildContext& context, const std::string& text,
                          const std::string& keyPrefix, std::function<void()> onRetry) {
  const auto& theme = WexloomTheme::of(context);
  return Center(Column({.mainAxisSize = MainAxisSize::min,
                        .children = {Text(text, {.key = ValueKey(keyPrefix + "-error"),
                                                 .style = theme.bodyMedium(),
                                                 .textAlign = TextAlign::center}),
                                     SizedBox({.height = 12}),
                                     FilledButton({.key = ValueKey(keyPrefix + "-retry"),
                                                   .onPressed = std::move(onRetry),
                                                   .child = Text("Retry")})}}));
}

HousePlanScreen::HousePlanScreen(std::string houseId, Key key)
    : StatefulWidget(std::move(key)), houseId(std::move(houseId)) {}

std::shared_ptr<StateBase> HousePlanScreen::createState() const {
  return std::make_shared<HousePlanScreenState>();
}

void HousePlanScreenState::initState() {
  // The length of 4 must match both the children of the TabBarView and the tabs of the TabBar in
  // build(). The controller belongs to the state and not to build(), so rebuilds keep using the
  // same one.
  tabs_ = std::make_shared<TabController>(
      TabController::Options{.length = 4, .initialIndex = 0, .vsync = this});
  load();
}

void HousePlanScreenState::dispose() { tabs_.reset(); }

// Reads house and crew, then stores both results in one setState. Read failures are caught here
// and turned into error_, crewError_ or a message, so a caller awaiting load() does not see them
// as exceptions.
Task<> HousePlanScreenState::load() {
  // Numbers this run so that a slower, older one can be recognised. If run 1 is still waiting when
  // run 2 starts, loadSeq_ is 2 and run 1 drops its results on return.
  const std::uint64_t seq = ++loadSeq_;
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  // Results wait in locals until both reads have ended. The old bundle_ and crew_ therefore stay
  // whole during the reads, and a superseded run has changed neither.
  std::optional<HousePlanBundle> bundle;
  std::vector<TechniciansRow> crew;
  std::optional<std::string> failure, crewFailure;
  // The crew does not depend on the house: both reads in flight at once.
  auto houseRead = HousePlanService::instance().readHouse(widget().houseId);
  auto crewRead = HousePlanService::instance().listCrew();
  try {
    bundle = co_await houseRead;
  } catch (...) {
    // The text has to be made inside the handler, because std::current_exception() gives nothing
    // once the handler is left. Execution then goes on, so the crew read is awaited even when the
    // house read failed.
    failure = failureText(std::current_exception());
  }
  // The crew is only needed by the crew sheet and names: its failure must not hide the house.
  try {
    crew = co_await crewRead;
  } catch (...) {
    crewFailure = failureText(std::current_exception());
  }
  // This check must come before any state is written. A superseded run also leaves loading_ alone,
  // as the newer run is the one that will clear it.
  if (seq != loadSeq_) co_return;
  // Tells a first load from a reload. A failed first load has no bundle, so build() shows error_
  // in the body; a failed reload keeps the old bundle, which build() prefers over error_, so the
  // failure needs a message instead.
  const bool shown = bundle_.has_value();
  setState([&] {
    if (failure) {
      error_ = failure;
    } else {
      bundle_ = std::move(bundle);
    }
    // A failed crew read keeps the crew list from an earlier load and records the error beside it;
    // a good read replaces the list and clears the error.
    if (crewFailure) {
      crewError_ = crewFailure;
    } else {
      crew_ = std::move(crew);
      crewError_.reset();
    }
    loading_ = false;
  });
  // The loaded house stays on screen; the failed reload is said rather than passed over.
  if (failure && shown) showMessage("Could not reload the house: " + *failure);
}

// Asked at the start of the actions that write: picking a homeowner, removing one and publishing.
// Opening the homeowner only navigates and does not ask.
bool HousePlanScreenState::canEdit() {
  return RecordEditGate::allow(context(), AppArea::navJobs, "houses");
}

// The snack bar's result is dropped on purpose, so the caller goes on at once and does not wait
// for the bar to close.
void HousePlanScreenState::showMessage(const std::string& text, base::Duration duration) {
  base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
      SnackBar({.content = Text(text), .duration = duration})));
}

namespace {

// Whole amounts lose their decimals so the field is easy to edit: 1250.0 gives "1250", while
// 1250.5 gives "1250.50".
std::string amountText(double amount) {
  // The 1e15 bound keeps the cast within long long, since converting a double that does not fit is
  // undefined behaviour. Infinity equals its own floor, but the bound sends it to the formatted
  // branch.
  if (amount == std::floor(amount) && std::abs(amount) < 1e15)
    return std::to_string(static_cast<long long>(amount));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", amount);
  return buffer;
}

// Cancel (answers nothing) and the prompt's own button.
std::vector<Widget> promptActions(BuildContext& dialog, const char* label,
                                  std::function<void()> onPressed) {
  // Both prompts use these buttons and so share the same keys. Cancel pops without a value, which
  // is how a caller can tell it from a saved answer.
  BuildContext* d = &dialog;
  return {TextButton({.key = ValueKey("house-prompt-cancel"),
                      .onPressed = [d] { Navigator::pop(*d); },
                      .child = Text("Cancel")}),
          TextButton({.key = ValueKey("house-prompt-save"),
                      .onPressed = std::move(onPressed),
                      .child = Text(label)})};
}

}  // namespace

// Gives an empty optional on cancel and a number on save. Callers must keep the two apart: empty
// means change nothing, while 0 is an answer.
base::Future<std::optional<double>> HousePlanScreenState::promptMoney(
    std::string title, std::optional<double> current) {
  struct MoneyDraft {
    std::shared_ptr<TextEditingController> field;
    GlobalKey<FormState> form;
  };
  // Draft and form key sit in one shared object made outside the builder. If the dialog rebuilds,
  // it finds the same text and form again and does not start from the current amount. The field
  // opens empty when there is no current amount.
  auto draft = std::make_shared<MoneyDraft>(
      MoneyDraft{TextEditingController::create(current ? amountText(*current) : ""), {}});
  // An empty field answers 0, which the callers store as no amount.
  const auto answer = co_await showDialog<double>(
      context(), {.builder = [draft, title](BuildContext& c) -> Widget {
        BuildContext* d = &c;
        // The Save button and the keyboard's submit both run this. Nothing is popped until the
        // form validates, so refused text keeps the dialog open with its message.
        const auto save = [draft, d] {
          auto* form = draft->form.currentState();
          if (!form || !form->validateAndSave()) return;
          Navigator::pop(*d, readNumber(draft->field->text(), NumberKind::money).value_or(0.0));
        };
        return AlertDialog(
            {.title = Text(title),
             .content = Form({.key = draft->form,
                              .child = NumberFormField(
                                  {.key = ValueKey("house-prompt-field"),
                                   .controller = draft->field,
                                   .decoration = {.prefixText = "$"},
                                   .rules = {.kind = NumberKind::money,
                                             .refusedText = "Enter an amount like 1250.50."},
                                   .autofocus = true,
                                   .onSubmitted = [save](const std::string&) { save(); }})}),
             .actions = promptActions(*d, "Save", save),
             .width = 360});
      }});
  co_return answer;
}

// Answers the trimmed text, or an empty optional on cancel. There is no validation here: a blank
// field still answers, with an empty string, so callers have to handle that case themselves.
base::Future<std::optional<std::string>> HousePlanScreenState::prompt(std::string title,
                                                                       std::string hint) {
  auto field = TextEditingController::create();
  const auto answer = co_await showDialog<std::string>(
      context(), {.builder = [field, title, hint](BuildContext& c) -> Widget {
        BuildContext* d = &c;
        const auto add = [field, d] { Navigator::pop(*d, trimText(field->text())); };
        return AlertDialog(
            {.title = Text(title),
             .content = TextField({.key = ValueKey("house-prompt-field"),
                                   .controller = field,
                                   .decoration = {.hintText = hint},
                                   .autofocus = true,
                                   .onSubmitted = [add](const std::string&) { add(); }}),
             .actions = promptActions(*d, "Add", add),
             .width = 360});
      }});
  co_return answer;
}

Widget HousePlanScreenState::build(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  // The tab strip, title and send bar depend on this and not on loading_. During a reload only the
  // body turns into a spinner, and the rest of the page stays in place.
  const bool loaded = bundle_.has_value();
  Widget body;
  if (loading_) {
    body = Center(CircularProgressIndicator({.key = ValueKey("house-loading")}));
  } else if (!loaded) {
    // Reached when no load is running and no bundle is held. The fallback text covers the case
    // where no error was recorded either.
    body = Center(Text(error_.value_or("House not found"), {.key = ValueKey("house-missing")}));
  } else {
    body = TabBarView({.controller = tabs_,
                       .children = {overviewTab(context), phasesTab(context),
                                    moneyTab(context), opsTab(context)}});
  }
  Widget tabBar;
  if (loaded)
    tabBar = SizedBox({.height = 48,
                       .child = TabBar({.key = ValueKey("house-tabs"),
                                        .controller = tabs_,
                                        .tabs = {{.text = "Overview"},
                                                 {.text = "Phases"},
                                                 {.text = "Money"},
                                                 {.text = "Ops"}},
                                        .labelColor = theme.primaryText()})});
  return Scaffold(
      {.appBar = AppBar({.leading = housePlanBackButton(context, ValueKey("house-back")),
                         .automaticallyImplyLeading = false,
                         .title = Text(loaded ? bundle_->house.name : "House",
                                       {.style = theme.titleLarge()}),
                         .bottom = tabBar,
                         .backgroundColor = theme.primaryBackground(),
                         .foregroundColor = theme.primaryText()}),
       .body = body,
       .bottomNavigationBar = loaded ? sendBar(context) : Widget(),
       .backgroundColor = theme.primaryBackground()});
}

// Reads bundle_ without a check, so it may be called only when a bundle is held; build() calls it
// in that branch alone. The same holds for homeownerCard() and sendBar().
Widget HousePlanScreenState::overviewTab(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  const HousePlanBundle& b = *bundle_;
  std::vector<Widget> items;
  if (const std::string address = b.house.addressLine(); !address.empty())
    items.push_back(Text(address, {.key = ValueKey("house-address"),
                                   .style = theme.bodyMedium().merge(
                                       {.color = theme.secondaryText()})}));
  items.push_back(homeownerCard(context));
  // A phase counts as done by the board column its status maps to, not by comparing the raw
  // status. With 3 of 8 phases done the bar stands at 0.375 and the text reads "3 of 8 phases
  // done"; with no phases the value is set to 0 to avoid dividing zero by zero.
  int done = 0;
  for (const auto& phase : b.phases)
    if (ZivoZoreEngine::boardColumn(phase.status) == "done") ++done;
  const int total = static_cast<int>(b.phases.size());
  const std::string progressText =
      total == 0 ? "No phases yet — open Phases to lay them out."
                 : std::to_string(done) + " of " + std::to_string(total) + " phases done";
  // The index is a position in the TabBarView children of build(): 1 Phases, 2 Money, 3 Ops.
  // Reordering the tabs there means changing these numbers too.
  const auto tabButton = [this](const char* key, const char* label, int index) {
    return OutlinedButton({.key = ValueKey(key),
                           .onPressed = [this, index] { tabs_->animateTo(index); },
                           .child = Text(label)});
  };
  items.push_back(Card(
      {.margin = EdgeInsets::all(0),
       .child = Padding(
           {.padding = EdgeInsets::all(16),
            .child = Column(
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .spacing = 10,
                 .children = {Text("Progress", {.style = theme.titleMedium()}),
                              LinearProgressIndicator(
                                  {.key = ValueKey("house-progress"),
                                   .value = total == 0 ? 0.0 : static_cast<double>(done) / total,
                                   // The renderer's own track is a light strip, glaring in dark.
                                   .backgroundColor = theme.alternate()}),
                              Text(progressText, {.key = ValueKey("house-progress-text"),
                                                  .style = theme.bodySmall()}),
                              Wrap({.spacing = 8,
                                    .runSpacing = 8,
                                    .children = {tabButton("house-open-phases", "Phases", 1),
                                                 tabButton("house-open-money", "Money", 2),
                                                 tabButton("house-open-ops", "Ops", 3)}})}})})}));
  return SingleChildScrollView(
      {.padding = EdgeInsets::all(16),
       .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .spacing = 12,
                        .children = std::move(items)})});
}

Widget HousePlanScreenState::homeownerCard(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  const HouseRecord& house = bundle_->house;
  const std::optional<HouseClientRef>& owner = bundle_->homeowner;
  // Prefers the loaded client's name, then the name stored on the house. Unset means the house has
  // no homeowner, while an empty string means it has one whose name is not known here; the
  // subtitle depends on that difference.
  std::optional<std::string> name;
  if (owner)
    name = owner->displayName;
  else if (house.hasHomeowner())
    name = house.clientDisplayName.value_or("");
  const bool named = name && !name->empty();
  std::string subtitle;
  if (name) {
    const std::string address = owner ? owner->addressLine() : "";
    subtitle = !address.empty() ? address : "Jobs, estimates, and invoices use this client.";
  } else {
    subtitle = "Tap to attach the Baltrune client who owns this house.";
  }
  // The client page needs the loaded client record for its parameters, so a tap opens it only when
  // the record is present. Otherwise the tap leads to the picker, even if the house stores a
  // homeowner's name.
  const bool opens = name.has_value() && owner.has_value();
  std::vector<Widget> trailing{IconButton({.key = ValueKey("house-homeowner-change"),
                                           .onPressed = [this] { pickHomeowner(); },
                                           .tooltip = "Change homeowner",
                                           .child = Icon(Icons::swap_horiz)})};
  if (house.hasHomeowner())
    trailing.push_back(IconButton({.key = ValueKey("house-homeowner-remove"),
                                   .onPressed = [this] { clearHomeowner(); },
                                   .tooltip = "Remove homeowner",
                                   .child = Icon(Icons::close)}));
  return Card({.margin = EdgeInsets::all(0),
               .child = ListTile({.key = ValueKey("house-homeowner-card"),
                                  .leading = Icon(Icons::person_outline),
                                  .title = Text(named ? *name : "No homeowner",
                                                {.style = theme.titleMedium()}),
                                  .subtitle = Text(subtitle, {.style = theme.bodySmall().merge(
                                                                  {.color = theme.secondaryText()})}),
                                  .trailing = Row({.mainAxisSize = MainAxisSize::min,
                                                   .children = std::move(trailing)}),
                                  .onTap = [this, opens] {
                                    if (opens)
                                      openHomeowner();
                                    else
                                      pickHomeowner();
                                  }})});
}

// Lets the user choose a client, writes it to the house and reloads. Closing the sheet without a
// choice changes nothing.
Task<> HousePlanScreenState::pickHomeowner() {
  if (!canEdit() || !bundle_) co_return;
  const auto client = co_await HouseHomeownerSheet::show(context());
  // bundle_ is tested again because the state may have changed while the sheet was open. The house
  // reference is taken only after this wait, so it points into the bundle held now.
  if (!client || !bundle_) co_return;
  const HouseRecord& house = bundle_->house;
  HouseRecord::Changes changes{.clientId = client->clientId,
                               .clientDisplayName = client->displayName};
  // The client's address is copied only onto a house whose own address line is empty, so an
  // address already entered is not overwritten. All five parts are copied together, which avoids
  // mixing two addresses.
  const bool noAddress = house.addressLine().empty();
  HouseRecord updated = house.copyWith(changes);
  if (noAddress) {
    updated.street = client->street;
    updated.unit = client->unit;
    updated.city = client->city;
    updated.state = client->state;
    updated.zip = client->zip;
  }
  co_await HousePlanService::instance().updateHouse(updated);
  co_await load();
}

// Removal is requested with its own clearClient flag. The address on the house is not part of the
// change, even if it first came from the client.
Task<> HousePlanScreenState::clearHomeowner() {
  if (!canEdit() || !bundle_) co_return;
  co_await HousePlanService::instance().updateHouse(
      bundle_->house.copyWith({.clearClient = true}));
  co_await load();
}

Task<> HousePlanScreenState::openHomeowner() {
  if (!bundle_ || !bundle_->homeowner) co_return;
  const HouseClientRef owner = *bundle_->homeowner;
  QueryParams query{{"clientIDInfo", owner.clientId}};
  // The numeric id is optional on the client record, so the parameter is left out when there is
  // none; clientIDInfo is passed in either case.
  if (owner.id) query.emplace_back("clientPrimaryID", std::to_string(*owner.id));
  co_await Router::of(context()).pushNamed("ClientInfo", {}, query);
}

// While busy_ is set the button gets an empty callback, so a second tap cannot start another
// publish during the first.
Widget HousePlanScreenState::sendBar(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  return Container(
      {.padding = EdgeInsets::fromLTRB(16, 8, 16, 12),
       .color = theme.secondaryBackground(),
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 6,
            .children = {FilledButton({.key = ValueKey("house-send"),
                                       .onPressed = busy_ ? std::function<void()>()
                                                          : [this] { publish(); },
                                       .child = Text(busy_ ? "Sending…" : "Send to crew")}),
                         Text(houseSendCaption(bundle_->house, bundle_->homeowner),
                              {.key = ValueKey("house-send-caption"),
                               .style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                               .textAlign = TextAlign::center})}})});
}

// Wraps a slow action: marks the screen busy, runs the work, reloads, then clears the mark and
// reports a failure. If the work throws, the reload is skipped. The callable is taken by value, so
// it lives in the coroutine's frame across the waits.
Task<> HousePlanScreenState::longAction(std::function<Task<>()> work) {
  setState([&] { busy_ = true; });
  std::optional<std::string> failure;
  try {
    co_await work();
    co_await load();
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  // Placed after the try block so that it runs on success and on failure alike; otherwise a failed
  // send would leave the button stuck on "Sending…".
  setState([&] { busy_ = false; });
  if (failure) showMessage(*failure);
}

Task<> HousePlanScreenState::publish() {
  if (!canEdit()) co_return;
  co_await longAction([this] { return sendToCrew(); });
}

// Catches nothing itself: a failed publish travels up to longAction(), which shows the text. On
// success the summary is shown before longAction() starts the reload.
Task<> HousePlanScreenState::sendToCrew() {
  const PlanPublishResult result =
      co_await PlanPublishService::instance().publishHouse(widget().houseId);
  showMessageOpening(houseSendMessage(result), "Open dispatch", "/dispatch",
                     std::chrono::seconds(8));
}

void HousePlanScreenState::showMessageOpening(const std::string& text,
                                              const std::string& actionLabel,
                                              const std::string& path, base::Duration duration) {
  // The messenger outlives this screen, so the action holds the router, never this state.
  Router* router = &Router::of(context());
  // The callback copies the path, because the reference parameter may be gone by the time the user
  // presses the action.
  base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
      SnackBar({.content = Text(text),
                .duration = duration,
                .action = SnackBarAction{.label = actionLabel,
                                         .onPressed =
                                             [router, path] {
                                               router->push(path).onComplete([] {});
                                             }},
                .persist = true,
                .showCloseIcon = true})));
}

// Takes rows that are already built. They move into a shared vector because the list asks for them
// by index after this call has returned, and copies of the callback then share one vector.
Widget HousePlanScreenState::tabList(std::vector<Widget> rows, double rowExtent, double gap) {
  auto shared = std::make_shared<std::vector<Widget>>(std::move(rows));
  return tabList(
      static_cast<int>(shared->size()),
      [shared](BuildContext&, int i) { return (*shared)[static_cast<std::size_t>(i)]; },
      rowExtent, gap);
}

// Builds rows on request for indexes 0 to count - 1. The gap is padding inside the fixed extent,
// not added to it: an extent of 72 with a gap of 8 leaves 64 for the row. Callers must therefore
// include the gap in rowExtent.
Widget HousePlanScreenState::tabList(int count, std::function<Widget(BuildContext&, int)> row,
                                     double rowExtent, double gap) {
  return ListViewBuilder(
      {.padding = EdgeInsets::all(16),
       .itemCount = count,
       .itemBuilder = [row = std::move(row), gap](BuildContext& c, int i) -> Widget {
         return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, gap), .child = row(c, i)});
       },
       .itemExtent = rowExtent});
}

}  // namespace app
