/*
 * Shows the owner's desk of houses and the sheet that creates a new one. The home state reads the
 * desk from HousePlanService and draws it as quick actions, attention flags and house cards
 * grouped by community; pages opened from it go through one path that reads the desk again
 * afterwards. The sheet collects text in controllers, checks the amounts, writes the house and
 * pops with the created record, which the home then opens. Both states do their work in coroutines
 * that may resume after the widget is gone, so each has a closed_ flag to test after an await. The
 * free functions at the top hold the grouping and wording, apart from any widget.
 */
#include "app/plan/plan_home_screen.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/models/two_product_ops.h"
#include "app/plan/house_draft_sheet.h"
#include "app/plan/house_homeowner_sheet.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// Groups by trimmed community and keeps the houses of a group in the order given. Communities
// "Oak", blank and "Oak" give two groups: Oak with the first and third house, then "Other houses"
// with the second. No houses give no groups.
std::vector<PlanHouseGroup> planHouseGroups(const std::vector<HouseRecord>& houses) {
  std::vector<std::string> keys;
  std::vector<std::vector<HouseRecord>> members;
  for (const auto& h : houses) {
    const std::string key = trimText(h.builder.community.value_or(""));
    // The match is exact apart from outer spaces, so "Oak" and "oak" form two groups. The sort
    // below ignores case and is stable, so they stay in the order they were first met.
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(key);
      members.push_back({h});
    } else {
      members[static_cast<std::size_t>(at - keys.begin())].push_back(h);
    }
  }
  // Positions are sorted instead of the two lists, so keys and members keep matching each other by
  // index.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // When just one of the two is blank, the named community goes first, which puts the houses
    // without one at the end.
    if (keys[a].empty() != keys[b].empty()) return keys[b].empty();
    return toLowerText(keys[a]) < toLowerText(keys[b]);
  });
  // A heading is left out only when the sole group has no community, where "Other houses" would
  // have nothing to be other than. A single named community still gets its heading.
  const bool headed = keys.size() > 1;
  std::vector<PlanHouseGroup> groups;
  for (const std::size_t i : order) {
    PlanHouseGroup g;
    if (headed || !keys[i].empty())
      g.heading = keys[i].empty() ? std::string("Other houses") : keys[i];
    // Each position occurs once in order, so no list is moved from twice.
    g.houses = std::move(members[i]);
    groups.push_back(std::move(g));
  }
  return groups;
}

// The percentage comes from the house's progress() and the fraction from its phase counts. Halves
// round up: a progress of 0.125 becomes 12.5, plus 0.5 is 13, floored to "13%". Without phases
// neither is worked out.
std::string planProgressText(const HouseRecord& house) {
  if (house.phaseCount <= 0) return "No phases yet";
  const long percent = static_cast<long>(std::floor(house.progress() * 100 + 0.5));
  return std::to_string(percent) + "% · " + std::to_string(house.donePhaseCount) + "/" +
         std::to_string(house.phaseCount) + " phases done";
}

std::string planWeekButtonLabel(std::size_t weekItems) {
  return weekItems == 0 ? "This week" : "This week · " + std::to_string(weekItems);
}

// "Flip" is also the answer for any kind not named here, including an empty one.
std::string planHouseKindLabel(const std::string& jobKind) {
  if (jobKind == "new_build") return "New build";
  if (jobKind == "renovation") return "Renovation";
  return "Flip";
}

// A typed name wins. Otherwise community "Oak Park" and lot "12" give "Oak Park Lot 12", a lot
// alone gives "Lot 12", and with nothing filled in the house still gets a name. Blanks count as
// nothing, since each part is trimmed before it is tested.
std::string planNewHouseName(const std::string& name, const std::string& community,
                             const std::string& lot) {
  if (const std::string n = trimText(name); !n.empty()) return n;
  std::string out = trimText(community);
  // The std::string around "Lot " is needed: the separator is a plain character pointer, and two
  // of those cannot be added.
  if (const std::string l = trimText(lot); !l.empty())
    out += (out.empty() ? "" : " ") + std::string("Lot ") + l;
  return out.empty() ? "New house" : out;
}

namespace {

// Material symbols the shared icon set does not name.
const IconData kNoEntry{0xe644}, kPiggyBank{0xe2eb}, kBank{0xe84f}, kChecklist{0xe6b1},
    kClipboard{0xe85d}, kFlag{0xe153}, kSparkle{0xe65f}, kClear{0xe14c}, kStore{0xe8d1};

// Kinds not listed fall through to the plain flag, so a new kind still gets an icon.
IconData flagIcon(const std::string& kind) {
  if (kind == "blocked") return kNoEntry;
  if (kind == "budget") return kPiggyBank;
  if (kind == "draw") return kBank;
  if (kind == "inspection") return kChecklist;
  if (kind == "permit") return kClipboard;
  if (kind == "punch") return Icons::handyman;
  return kFlag;
}

// Anything but blank or an amount ("abc", "-5", "1.2.3") is refused, never read as none.
bool refusedAmount(const std::string& text) {
  // Only whether there is a problem matters here. The message itself is dropped, so the fixed
  // English locale never reaches the user.
  return numberProblem(text, {.kind = NumberKind::money}, EngineLocalizations::forLocale({"en", ""}))
      .has_value();
}
// An empty result carries no reason, so save asks refusedAmount first; after that, empty means the
// field was left blank.
std::optional<double> amountOf(const std::string& text) {
  return readNumber(text, NumberKind::money);
}

// What is drawn follows from two fields: neither desk nor error is loading, an error without a
// desk is the failure page, and a desk wins over both.
class PlanHomeScreenState : public State<PlanHomeScreen> {
 public:
  // The task is not awaited. That loses no failure of the read, because reload catches it and
  // turns it into error_.
  void initState() override { reload(); }
  // Coroutines still waiting at this point resume later; the flag tells them not to use the
  // context or call setState.
  void dispose() override { closed_ = true; }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (!desk_ && !error_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("plan-home-loading")}));
    } else if (!desk_) {
      body = BaltruneLoadFailure("Could not load the houses.", *error_, [this] { reload(); },
                                 "plan-home-retry");
    } else if (desk_->houses.empty()) {
      body = emptyDesk(theme);
    } else {
      body = housesDesk(theme);
    }
    BuildContext* ctx = &context;
    return Scaffold(
        {.appBar = widget().embedded
                       ? Widget()
                       : AppBar({.leading = IconButton({.key = ValueKey("plan-home-back"),
                                                        .onPressed =
                                                            [ctx] {
                                                              Router& router = Router::of(*ctx);
                                                              // A page reached directly by its address has nothing
                                                              // beneath it to pop, so back leads to the root
                                                              // instead.
                                                              if (router.canPop())
                                                                router.pop();
                                                              else
                                                                router.go("/");
                                                            },
                                                        .tooltip = "Back",
                                                        .child = Icon(Icons::arrow_back)}),
                                 .automaticallyImplyLeading = false,
                                 .title = Text("Site · Plan houses",
                                               {.style = theme.titleLarge()})}),
         .body = RefreshIndicator({.onRefresh = [this] { return reload().future(); },
                                   .child = std::move(body)}),
         .floatingActionButton = FloatingActionButton::extended(
             {.key = ValueKey("plan-home-add"),
              .onPressed = [this] { addHouse(); },
              .icon = Icon(Icons::add),
              .label = Text("Add house")})});
  }

 private:
  // Shown after a successful read that found no houses. Its two buttons lead to the same methods
  // as the add button and the "Draft with AI" action of the filled desk.
  Widget emptyDesk(const WexloomTheme& theme) {
    // The wide bottom padding leaves room under the last row for the floating add button; the
    // filled desk has the same.
    return ListView(
        {.key = ValueKey("plan-home-empty"),
         .padding = EdgeInsets::fromLTRB(24, 32, 24, 96),
         .children = {
             Text("Plan here. The crew runs it here.", {.style = theme.headlineSmall()}),
             SizedBox({.height = 12}),
             Text("Baltrune Site plans houses. Same sign in, same database — walk a house on your "
                  "phone, plan on the web, and send the crew from here. The AI drafts. You accept. "
                  "It never sends to crew.",
                  {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
             SizedBox({.height = 24}),
             FilledButton({.key = ValueKey("plan-home-first"),
                           .onPressed = [this] { addHouse(); },
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(Icons::home),
                                                      Text("Add the first house")}})}),
             SizedBox({.height = 8}),
             TextButton({.key = ValueKey("plan-home-draft-notes"),
                         .onPressed = [this] { draftHouse(); },
                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                       .spacing = 8,
                                       .children = {Icon(kSparkle),
                                                    Text("Draft from walkthrough notes")}})}),
         }});
  }

  // Needs a loaded desk, as desk_ is read here without a test; build calls it only in that case.
  Widget housesDesk(const WexloomTheme& theme) {
    const HouseOwnerDesk& desk = *desk_;
    std::vector<Widget> rows;
    // Expanded gives the quick buttons equal shares of the row, and Flexible lets a long label
    // such as "This week · 12" shrink within its share.
    const auto quick = [](const char* key, IconData icon, std::string label,
                          std::function<void()> onPressed) {
      return Expanded({.child = OutlinedButton(
                           {.key = ValueKey(key),
                            .onPressed = std::move(onPressed),
                            .child = Row({.mainAxisSize = MainAxisSize::min,
                                          .spacing = 6,
                                          .children = {Icon(icon, {.size = 18}),
                                                       Flexible({.child = Text(std::move(label))})}})})});
    };
    rows.push_back(Row(
        {.spacing = 8,
         .children = {quick("plan-home-week", Icons::calendar_today,
                            planWeekButtonLabel(desk.week.size()),
                            [this] { openAndReload("/plan/week"); }),
                      quick("plan-home-store", kStore, "Store run",
                            [this] { openAndReload("/plan/buy-week"); }),
                      quick("plan-home-draft", kSparkle, "Draft with AI",
                            [this] { draftHouse(); })}}));
    if (!desk.flags.empty()) {
      rows.push_back(SizedBox({.height = 16}));
      rows.push_back(Text("Needs you", {.key = ValueKey("plan-home-flags"),
                                        .style = theme.titleMedium()}));
      // At most kPlanHomeFlagLimit flags are drawn, the first ones in the order the service gave
      // them. The smaller of the two counts also keeps the index in range for a short list.
      const std::size_t shown = std::min(desk.flags.size(), kPlanHomeFlagLimit);
      for (std::size_t i = 0; i < shown; ++i) {
        const HouseAttentionFlag& f = desk.flags[i];
        // Copied for the tap handler: a later read replaces the desk, and a reference to this flag
        // would then point at nothing.
        const std::string houseId = f.houseId;
        // Keyed by position and not by house, since one house can have several flags.
        rows.push_back(Card({.key = ValueKey("plan-flag-" + std::to_string(i)),
                             .child = ListTile({.leading = Icon(flagIcon(f.kind),
                                                                {.color = theme.warning()}),
                                                .title = Text(f.message),
                                                .subtitle = Text(f.houseName),
                                                .onTap = [this, houseId] {
                                                  openAndReload(HousePlanScreen::pathFor(houseId));
                                                }})}));
      }
    }
    rows.push_back(SizedBox({.height = 16}));
    rows.push_back(Text("Houses", {.style = theme.titleMedium()}));
    rows.push_back(Text("Tap a house for Overview, Phases, Money, and Ops. Phone is for "
                        "walkthroughs and status. Web is for planning.",
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    // The grouping works on copies, so the desk itself stays whole for the next build.
    for (auto& group : planHouseGroups(desk.houses)) {
      if (group.heading)
        rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(4, 12, 4, 4),
                                .child = Text(*group.heading,
                                              {.style = theme.titleSmall().merge(
                                                   {.fontWeight = 700})})}));
      for (const auto& h : group.houses) rows.push_back(houseCard(theme, h));
    }
    return ListView({.padding = EdgeInsets::fromLTRB(16, 12, 16, 96), .children = std::move(rows)});
  }

  // The name, kind and progress are always there; the lines between them appear only when the
  // house has something to say.
  Widget houseCard(const WexloomTheme& theme, const HouseRecord& h) {
    const TextStyle secondary = theme.bodySmall().merge({.color = theme.secondaryText()});
    // A house counts as with the crew once it has a publishing time; until then it is a draft.
    std::vector<Widget> lines{
        Row({.spacing = 8,
             .children = {Expanded({.child = Text(h.name, {.style = theme.titleMedium()})}),
                          Text(h.publishedAt ? "With crew" : "Draft",
                               {.style = theme.labelMedium().merge({.color = theme.primary()})})}}),
        Text(planHouseKindLabel(h.builder.jobKind), {.style = secondary})};
    // Drops empty text, so a house without a lot or an address leaves no blank line in its card.
    const auto line = [&](const std::string& text) {
      if (!text.empty()) lines.push_back(Text(text, {.style = secondary}));
    };
    line(h.builder.lotLabel());
    // An attached client whose display name is missing or blank still shows, under a general
    // wording.
    if (h.hasHomeowner()) {
      const std::string owner = trimText(h.clientDisplayName.value_or(""));
      line(owner.empty() ? "Buyer attached" : owner);
    }
    line(h.addressLine());
    // One amount at most is shown. The contract price comes first, and the budget stands in only
    // when there is no contract.
    if (h.builder.contractPrice)
      line("Contract " + ZivoZoreEngine::money(*h.builder.contractPrice));
    else if (h.rehabBudget)
      line("Budget " + ZivoZoreEngine::money(*h.rehabBudget));
    lines.push_back(SizedBox({.height = 4}));
    // Without phases the bar gets a definite 0.0, in step with the "No phases yet" text, and
    // progress() is not asked.
    lines.push_back(LinearProgressIndicator(
        {.key = ValueKey("plan-house-" + h.id + "-progress"),
         .value = h.phaseCount > 0 ? h.progress() : 0.0,
         // The renderer's own track is a light strip, glaring in dark.
         .backgroundColor = theme.alternate()}));
    lines.push_back(Text(planProgressText(h), {.key = ValueKey("plan-house-" + h.id +
                                                               "-progress-text"),
                                               .style = secondary}));
    // h belongs to the group list of the current build, which is gone by the time of a tap, so the
    // handler keeps its own copy of the id.
    const std::string id = h.id;
    return Card({.key = ValueKey("plan-house-" + h.id),
                 .child = InkWell({.onTap = [this, id] {
                                     openAndReload(HousePlanScreen::pathFor(id));
                                   },
                                   .child = Padding({.padding = EdgeInsets::all(12),
                                                     .child = Column(
                                                         {.crossAxisAlignment =
                                                              CrossAxisAlignment::stretch,
                                                          .spacing = 2,
                                                          .children = std::move(lines)})})})});
  }

  // Puts a new read in place of the pending one; the last desk stays until it answers.
  Task<> reload() {
    // Each read takes the next number. If read 1 is still out when a pull to refresh starts read
    // 2, loadSeq_ is 2 and the answer to read 1 is dropped, whichever comes back first.
    const std::uint64_t seq = ++loadSeq_;
    // A retry after a failed first read shows the progress again; a loaded desk stays.
    if (!desk_ && error_) setState([&] { error_.reset(); });
    // The outcome is held in locals until it is known to be still wanted; nothing on screen
    // changes before that test.
    std::optional<HouseOwnerDesk> desk;
    std::optional<std::string> failure;
    try {
      desk = co_await HousePlanService::instance().readOwnerDesk();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Has to come before setState: the screen may have been closed during the await, or a newer
    // read may have taken over.
    if (closed_ || seq != loadSeq_) co_return;
    // A good read clears an old error. A failed one is shown only when there is no desk yet; with
    // a desk on screen the houses stay and the failure is not displayed.
    setState([&] {
      if (desk) {
        desk_ = std::move(desk);
        error_.reset();
      } else if (!desk_) {
        error_ = std::move(failure);
      }
    });
  }

  // The path is taken by value because the coroutine goes on after its caller has returned, when a
  // reference to a temporary would be dead. The read comes after the push has completed, so it
  // picks up changes made on the opened page.
  Task<> openAndReload(std::string path) {
    co_await Router::of(context()).push(path);
    if (closed_) co_return;
    co_await reload();
  }

  // The gate is asked before the sheet opens, so someone who may not edit houses never fills in a
  // form. An empty result means the sheet was dismissed without creating a house.
  Task<> addHouse() {
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "houses")) co_return;
    const auto house = co_await NewHouseSheet::show(context());
    if (closed_ || !house) co_return;
    opened(house->id);
  }

  // Follows the same steps as addHouse, with the house coming from the draft sheet.
  Task<> draftHouse() {
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "houses")) co_return;
    const auto house = co_await HouseDraftSheet::show(context());
    if (closed_ || !house) co_return;
    opened(house->id);
  }

  // After a house was created: the home reads again and opens it.
  Task<> opened(std::string houseId) {
    // Not awaited, so the house opens at once while the list behind it is refreshed. Coming back
    // starts another read, and should this one still be out, its answer is dropped by number.
    reload();
    co_await openAndReload(HousePlanScreen::pathFor(houseId));
  }

  // The last desk read successfully. Once set it is replaced but never cleared, which is why later
  // failures do not empty the screen.
  std::optional<HouseOwnerDesk> desk_;
  std::optional<std::string> error_;
  // The number of the newest read; only that read may change the desk or the error.
  std::uint64_t loadSeq_ = 0;
  bool closed_ = false;
};

// The controllers live with the sheet's state and not with its fields, so typed text survives
// rebuilds, including a change of kind that takes some fields off the sheet.
struct Inputs {
  std::shared_ptr<TextEditingController> name = TextEditingController::create(),
                                         street = TextEditingController::create(),
                                         city = TextEditingController::create(),
                                         state = TextEditingController::create(),
                                         zip = TextEditingController::create(),
                                         budget = TextEditingController::create(),
                                         community = TextEditingController::create(),
                                         lot = TextEditingController::create(),
                                         block = TextEditingController::create(),
                                         planName = TextEditingController::create(),
                                         contract = TextEditingController::create();
};

// Rebuilds its rows from the chosen kind, the attached homeowner and the saving state. The sheet
// ends either by popping with the created house or by being dismissed with none.
class NewHouseSheetState : public State<NewHouseSheet> {
 public:
  void dispose() override { closed_ = true; }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Decides which fields appear and how the budget and the client row are worded; the lot, plan
    // and contract fields are for a build.
    const bool build = jobKind_ == "new_build";
    const auto field = [](const char* key, const std::shared_ptr<TextEditingController>& c,
                          InputDecoration d, TextInputType type = TextInputType::text,
                          TextCapitalization caps = TextCapitalization::none) {
      return TextField({.key = ValueKey(key),
                        .controller = c,
                        .decoration = std::move(d),
                        .keyboardType = type,
                        .textCapitalization = caps});
    };
    std::vector<Widget> rows{
        Text("New house", {.style = theme.titleLarge()}),
        SegmentedButton({.key = ValueKey("new-house-kind"),
                         .segments = {{.value = "new_build", .label = "Build"},
                                      {.value = "renovation", .label = "Remodel"},
                                      {.value = "flip", .label = "Flip"}},
                         .selected = {jobKind_},
                         .onSelectionChanged =
                             [this](std::vector<std::string> picked) {
                               // An empty selection is ignored, so one kind is chosen at all
                               // times.
                               if (!picked.empty()) setState([&] { jobKind_ = picked.front(); });
                             }}),
        homeownerRow(build)};
    if (build) {
      rows.push_back(field("new-house-community", in_.community,
                           {.labelText = "Community / subdivision"}));
      rows.push_back(Row({.spacing = 8,
                          .children = {Expanded({.child = field("new-house-lot", in_.lot,
                                                                {.labelText = "Lot"})}),
                                       Expanded({.child = field("new-house-block", in_.block,
                                                                {.labelText = "Block"})})}}));
      rows.push_back(field("new-house-plan", in_.planName,
                           {.labelText = "Plan name", .hintText = "The Oak"}));
      rows.push_back(field("new-house-contract", in_.contract,
                           {.labelText = "Contract price", .prefixText = "$"},
                           TextInputType::decimal));
    }
    rows.push_back(field("new-house-budget", in_.budget,
                         {.labelText = build ? "Construction budget (optional)"
                                             : "Rehab budget (optional)",
                          .prefixText = "$"},
                         TextInputType::decimal));
    rows.push_back(field("new-house-name", in_.name,
                         {.labelText = "Name or address nickname", .hintText = "123 Oak St"},
                         TextInputType::text, TextCapitalization::words));
    rows.push_back(field("new-house-street", in_.street, {.labelText = "Street"}));
    rows.push_back(Row(
        {.spacing = 8,
         .children = {Expanded({.flex = 3,
                                .child = field("new-house-city", in_.city, {.labelText = "City"})}),
                      Expanded({.child = field("new-house-state", in_.state, {.labelText = "ST"})}),
                      Expanded({.child = field("new-house-zip", in_.zip, {.labelText = "Zip"},
                                               TextInputType::number)})}}));
    if (error_)
      rows.push_back(Text(*error_, {.key = ValueKey("new-house-error"),
                                    .style = theme.bodyMedium().merge({.color = Colors::red})}));
    // Read on every build. While signed out or saving, the button gets an empty function and so
    // has no action, which keeps a second tap from creating the house twice.
    const bool signedIn = AuthService::instance().currentUser().has_value();
    rows.push_back(FilledButton({.key = ValueKey("new-house-save"),
                                 .onPressed = saving_ || !signedIn
                                                  ? std::function<void()>()
                                                  : [this] { save(); },
                                 .child = Text(saving_ ? "Saving…" : "Create house")}));
    // Puts a gap before each row but the first, so 3 rows become 5 children. The rows are moved,
    // and the old list is not used again.
    std::vector<Widget> spaced;
    for (auto& row : rows) {
      if (!spaced.empty()) spaced.push_back(SizedBox({.height = 12}));
      spaced.push_back(std::move(row));
    }
    return ListView({.padding = EdgeInsets::fromLTRB(16, 4, 16, 24),
                     .children = std::move(spaced)});
  }

 private:
  // Has two forms, attached or not. Tapping the row opens the client picker in both, so an
  // attached client can be exchanged without removing it first.
  Widget homeownerRow(bool build) {
    std::string title, subtitle;
    Widget trailing;
    if (homeowner_) {
      title = homeowner_->displayName;
      const std::string address = homeowner_->addressLine();
      subtitle = address.empty() ? "Jobs will publish to this client" : address;
      // Removing the client only undoes the link. A name or address that picking it filled in
      // stays in the fields.
      trailing = IconButton({.key = ValueKey("new-house-homeowner-clear"),
                             .onPressed = [this] { setState([&] { homeowner_.reset(); }); },
                             .tooltip = "Remove",
                             .child = Icon(kClear)});
    } else {
      title = build ? "Buyer (optional)" : "Homeowner (optional)";
      subtitle = "Attach the Baltrune client";
      trailing = Icon(Icons::chevron_right);
    }
    return ListTile({.key = ValueKey("new-house-homeowner"),
                     .leading = Icon(Icons::person),
                     .title = Text(title),
                     .subtitle = Text(subtitle),
                     .trailing = std::move(trailing),
                     .onTap = [this] { pickHomeowner(); }});
  }

  // Attaches the picked client and uses its details to fill in the form; closing the picker
  // without a choice changes nothing.
  Task<> pickHomeowner() {
    const auto client = co_await HouseHomeownerSheet::show(context());
    if (closed_ || !client) co_return;
    setState([&] {
      homeowner_ = *client;
      // A name already typed is kept. A blank one takes the client's address, or the display name
      // when there is no address.
      if (trimText(in_.name->text()).empty()) {
        const std::string address = client->addressLine();
        in_.name->setText(address.empty() ? client->displayName : address);
      }
      // The street decides for the whole address. If one is typed, or the client has none, the
      // other parts stay as they are. Otherwise the client's city, state and zip replace what is
      // there, except where the client's own value is missing or empty.
      if (trimText(in_.street->text()).empty() && client->street && !client->street->empty()) {
        in_.street->setText(*client->street);
        const auto fill = [](const std::shared_ptr<TextEditingController>& c,
                             const std::optional<std::string>& v) {
          if (v && !v->empty()) c->setText(*v);
        };
        fill(in_.city, client->city);
        fill(in_.state, client->state);
        fill(in_.zip, client->zip);
      }
    });
  }

  // Takes one of two ends: a created house closes the sheet, while a refused amount or a failed
  // write shows its message and lets the user try again.
  Task<> save() {
    // Set before any await, so the button is without an action for the whole time of the write.
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    std::optional<std::string> failure;
    std::optional<HouseRecord> created;
    // Checked before anything is sent. "abc" stops here with a message, while a blank passes and
    // is stored as no amount.
    if (refusedAmount(in_.budget->text()) || refusedAmount(in_.contract->text())) {
      failure = "Enter an amount like 1250.50.";
    } else {
      NewHouse h;
      h.builder.jobKind = jobKind_;
      h.builder.community = trimText(in_.community->text());
      h.builder.lotNumber = trimText(in_.lot->text());
      h.builder.block = trimText(in_.block->text());
      h.builder.planName = trimText(in_.planName->text());
      h.builder.contractPrice = amountOf(in_.contract->text());
      // There is no field for this on the sheet, so every house created here starts with 12
      // months.
      h.builder.warrantyMonths = 12;
      // The raw texts will do, as planNewHouseName trims them itself.
      h.name = planNewHouseName(in_.name->text(), in_.community->text(), in_.lot->text());
      h.street = in_.street->text();
      h.city = in_.city->text();
      h.state = in_.state->text();
      h.zip = in_.zip->text();
      h.rehabBudget = amountOf(in_.budget->text());
      if (homeowner_) h.clientId = homeowner_->clientId;
      try {
        created = co_await HousePlanService::instance().createHouse(std::move(h));
      } catch (...) {
        failure = failureText(std::current_exception());
      }
    }
    // If the sheet was dismissed during the write, there is nothing left to pop or redraw, and a
    // pop now could close another page.
    if (closed_) co_return;
    // The record becomes the result of show. saving_ stays true on this path, so the button
    // remains inactive while the sheet closes.
    if (created) {
      Navigator::pop(context(), *created);
      co_return;
    }
    // Clearing saving_ brings the button back; the typed text is untouched, so only the faulty
    // part has to be entered again.
    setState([&] {
      error_ = std::move(failure);
      saving_ = false;
    });
  }

  // Stored as is in the new house. It starts as a build and changes only to the value of one of
  // the segments.
  std::string jobKind_ = "new_build";
  std::optional<HouseClientRef> homeowner_;
  Inputs in_;
  std::optional<std::string> error_;
  bool saving_ = false;
  bool closed_ = false;
};

}  // namespace

PlanHomeScreen::PlanHomeScreen(bool embedded, Key key)
    : StatefulWidget(std::move(key)), embedded(embedded) {}

std::shared_ptr<StateBase> PlanHomeScreen::createState() const {
  return std::make_shared<PlanHomeScreenState>();
}

NewHouseSheet::NewHouseSheet(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> NewHouseSheet::createState() const {
  return std::make_shared<NewHouseSheetState>();
}

// The future gives the created house once the sheet pops with it, and an empty value when the
// sheet is dismissed. Callers must test for the latter, as addHouse does.
base::Future<std::optional<HouseRecord>> NewHouseSheet::show(BuildContext& context) {
  return showModalBottomSheet<HouseRecord>(
      context, {.builder = [](BuildContext&) -> Widget { return make<NewHouseSheet>(); },
                .isScrollControlled = true,
                .heightFactor = 0.9,
                .showDragHandle = true});
}

}  // namespace app
