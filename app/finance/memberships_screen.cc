/*
 * Shows an organization's members and plans in two tabs, with dialogs to create, edit or delete a
 * plan and to enroll a customer. One load reads plans, memberships and client names, then swaps
 * all three into the state together, and both tabs are drawn from those lists. Each action waits
 * for its dialog if it has one, writes through the membership service and then loads again, so the
 * lists show what the backend holds and are not patched by hand. Dialogs keep their input in
 * shared objects, which the waiting action reads once the dialog has closed.
 */
#include "app/finance/memberships_screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/services/identity/auth_service.h"
#include "app/services/memberships/membership_service.h"
#include "app/utils/field_numbers.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kPersonAdd{0xe7fe}, kMore{0xe5d4}, kAdd{0xe145}, kRefresh{0xe5d5};

// A status without a label here is shown as stored, so an unfamiliar value stays visible on the
// tile.
std::string statusLabel(const std::string& status) {
  if (status == "active") return "Active";
  if (status == "paused") return "Paused";
  if (status == "cancelled") return "Cancelled";
  if (status == "past_due") return "Past due";
  return status;
}

// Used for the short tile texts, where halves round away from zero: 12.5 shows as "13" and 7.4 as
// "7". The edit form uses discountText instead, so the exact value is not lost on saving.
std::string wholePercent(double percent) {
  return std::to_string(static_cast<long long>(std::llround(percent)));
}

// The shortest text that reads back to the number, ".0" for whole ones (10 shows "10.0").
std::string discountText(double percent) {
  std::string text = base::Json(percent).dump();
  // Text that already has a point or an exponent is left alone, so 7.5 stays "7.5".
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// The input of the plan dialog. It is held by shared pointer because the dialog's builders write
// to it and _editPlan reads it after the dialog has gone. The defaults describe a new plan:
// monthly and active, with blank fields.
struct PlanForm {
  std::shared_ptr<TextEditingController> name = TextEditingController::create(),
                                         price = TextEditingController::create(),
                                         discount = TextEditingController::create(),
                                         visits = TextEditingController::create(),
                                         benefits = TextEditingController::create();
  BillingInterval interval = BillingInterval::monthly;
  bool active = true;
  // Lets the Save button, which sits outside the form among the dialog's actions, reach the form
  // to validate it.
  GlobalKey<FormState> form;
};

// Holds the loaded lists and runs the actions on them. Callbacks and coroutines take copies of a
// plan or membership, because a reload replaces the vectors the originals live in.
class MembershipsState : public State<MembershipsScreen> {
 public:
  void initState() override {
    // The length must match the two tabs and the two tab views in build. The controller is kept in
    // the state, so the chosen tab survives a reload, during which the tab bar is out of the tree.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // A refresh or a reload after a write shows the spinner too, in place of both tabs.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("memberships-loading")}));
    } else {
      body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {TabBar({.key = ValueKey("memberships-tabs"),
                                          .controller = tabs_,
                                          .tabs = {{.text = "Members"}, {.text = "Plans"}},
                                          .labelColor = theme.primaryText()}),
                                  Expanded({.child = TabBarView(
                                                {.controller = tabs_,
                                                 .children = {membersTab(context, theme),
                                                              plansTab(context, theme)}})})}});
    }
    // The enroll button has an empty callback, and so is disabled, while there are no plans.
    // _enroll depends on this, as it starts from the first plan without checking for one.
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = "Memberships",
             .actions = {IconButton({.key = ValueKey("memberships-refresh"),
                                     .onPressed = [this] { _load(); },
                                     .tooltip = "Refresh",
                                     .child = Icon(kRefresh)})},
             .leading = baltruneAppBarLeading(context)}),
        .body = std::move(body),
        .floatingActionButton = FloatingActionButton::extended(
            {.key = ValueKey("memberships-fab"),
             .onPressed = plans_.empty() ? std::function<void()>() : [this] { _enroll(); },
             .icon = Icon(kPersonAdd),
             .label = Text("Enroll a customer")}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // Reads the three lists one after another into locals. The old lists stay in the fields until
  // all the reads are done, and the single update at the end keeps a rebuild from pairing new
  // memberships with old names.
  Task<> _load() {
    setState([&] { loading_ = true; });
    auto plans = co_await MembershipService::instance().listPlans();
    auto memberships = co_await MembershipService::instance().listMemberships();
    auto names = co_await _loadClientNames();
    setState([&] {
      plans_ = std::move(plans);
      memberships_ = std::move(memberships);
      names_ = std::move(names);
      loading_ = false;
    });
  }

  // Maps client ids to display names for the signed-in organization. Names are an aid and not a
  // condition for the screen: without an organization, or when the query fails, the map is empty
  // and the members are still listed by number.
  static base::Future<std::map<std::int64_t, std::string>> _loadClientNames() {
    std::map<std::int64_t, std::string> names;
    const auto org = AuthService::instance().currentOrganizationId();
    if (!org) co_return names;
    try {
      // The id is copied into the filter function, so the filter does not depend on the optional
      // outside it.
      const auto rows = co_await ClientsTable().queryRows(
          [org = *org](supabase::PostgrestQuery q) { return q.eq("organization_id", org); });
      for (const auto& row : rows) {
        // A client whose name is blank after trimming still needs something to show and to pick
        // from, so id 12 becomes "Client #12".
        const std::string shown = trimmedText(row.displayName());
        names[row.id()] = shown.empty() ? "Client #" + std::to_string(row.id()) : shown;
      }
    } catch (const std::exception&) {
      // Drops names gathered before the failure, so the result is either the full map or an empty
      // one.
      names.clear();
    }
    co_return names;
  }

  // Covers ids that are absent from the map, with the same wording the loader uses for blank
  // names.
  std::string _clientName(std::int64_t id) const {
    const auto it = names_.find(id);
    return it != names_.end() ? it->second : "Client #" + std::to_string(id);
  }

  EdgeInsets listPadding(BuildContext& context) const {
    return EdgeInsets::fromLTRB(16, 12, 16, scrollBottomInset(context, 96));
  }

  Widget sectionLabel(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(4, 16, 4, 6),
                    .child = Text(text, {.style = theme.labelMedium().merge(
                                             {.color = theme.secondaryText(), .fontWeight = 600})})});
  }

  // Builds the summary, the due section and the full list from one pass over the memberships. A
  // due membership appears twice, once in each section, so that the full list stays complete.
  Widget membersTab(BuildContext& context, const WexloomTheme& theme) {
    // Taken once, so the whole pass judges due dates against the same moment.
    const auto now = base::DateTime::now();
    std::int64_t active = 0, recurring = 0;
    // Points into memberships_, which is not changed during a build. The pointers must not be kept
    // beyond it, since a reload replaces the vector.
    std::vector<const ClientMembership*> due;
    for (const auto& m : memberships_) {
      // A membership that is not active counts neither as a member nor towards the recurring
      // value, and it is not put in the due section.
      if (!m.isActive()) continue;
      ++active;
      // Prices are summed in cents: active memberships at 2500, 19900 and 0 give 22400 and three
      // members.
      if (m.priceCents > 0) recurring += m.priceCents;
      if (m.isDueByDate(now)) due.push_back(&m);
    }
    std::vector<Widget> rows;
    rows.push_back(Card({.key = ValueKey("memberships-summary"),
                         .child = Padding(
                             {.padding = EdgeInsets::all(16),
                              .child = Column(
                                  {.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children = {
                                       Text(std::to_string(active) + " active member(s)",
                                            {.style = theme.titleMedium().merge({.fontWeight = 700})}),
                                       SizedBox({.height = 4}),
                                       Text("Recurring value " + membershipMoney(recurring) +
                                                " per cycle \u00b7 " + std::to_string(due.size()) +
                                                " due to renew",
                                            {.style = theme.bodyMedium().merge(
                                                 {.color = theme.secondaryText()})}),
                                   }})})}));
    // The two headings come as a pair. With nothing due, the full list follows the summary
    // directly and needs no heading to set it apart.
    if (!due.empty()) {
      rows.push_back(sectionLabel(theme, "Due to renew"));
      for (const auto* m : due) rows.push_back(_memberTile(*m, true));
      rows.push_back(sectionLabel(theme, "All members"));
    }
    if (memberships_.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::all(16),
           .child = Text("No members yet. Create a plan, then enroll a customer.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    } else {
      for (const auto& m : memberships_) rows.push_back(_memberTile(m, false));
    }
    return ListView({.padding = listPadding(context), .children = std::move(rows)});
  }

  // Draws one membership with its menu. The flag marks a row of the due section, which gets its
  // own key prefix: membership 5 is "due-member-5" there and "member-5" in the full list, so the
  // two rows stay distinct.
  Widget _memberTile(const ClientMembership& m, bool renewable) {
    std::string line = statusLabel(m.status) + " \u00b7 " + membershipMoney(m.priceCents);
    // The line grows only by the parts that apply, so a discount of 0 or a missing renewal date
    // leaves no gap.
    if (m.memberDiscountPercent > 0)
      line += " \u00b7 " + wholePercent(m.memberDiscountPercent) + "% off repairs";
    if (m.renewsOn) line += " \u00b7 Renews " + intl::formatDate("yMMMd", *m.renewsOn);
    const std::string key = (renewable ? "due-member-" : "member-") + std::to_string(m.id);
    // A row in the full list offers renewal as well when its date is due, so the user need not
    // find it in the due section.
    const bool offerRenew = renewable || m.isDueByDate();
    // Copied for the menu builder, which runs later, when the referenced membership may already
    // have been replaced by a reload. The selection callback copies the whole membership for the
    // same reason.
    const std::string status = m.status;
    return Card({.key = ValueKey(key),
                 .child = ListTile(
                     {.title = Text(_clientName(m.clientId)),
                      .subtitle = Text(line),
                      .trailing = PopupMenuButton(
                          {.key = ValueKey(key + "-menu"),
                           .itemBuilder =
                               [offerRenew, status](BuildContext&) {
                                 // The entries depend on the status. An active membership that is
                                 // due gets renew, pause and cancel, while a paused one that is
                                 // not due gets reactivate and cancel. Apart from "renew", the
                                 // values are the very statuses that _memberAction writes.
                                 std::vector<PopupMenuItem> items;
                                 if (offerRenew) items.push_back({"renew", Text("Mark renewed")});
                                 if (status != "active")
                                   items.push_back({"active", Text("Reactivate")});
                                 if (status == "active") items.push_back({"paused", Text("Pause")});
                                 items.push_back({"cancelled", Text("Cancel")});
                                 return items;
                               },
                           .onSelected = [this, m](const std::string& v) { _memberAction(m, v); },
                           .icon = Icon(kMore)})})});
  }

  // Both parameters are taken by value because the coroutine outlives the menu callback that
  // started it.
  Task<> _memberAction(ClientMembership m, std::string action) {
    // A failed write goes to the app's error hook and skips the reload.
    if (action == "renew") {
      co_await MembershipService::instance().renew(m);
    } else {
      // Any action other than "renew" is a status name and is stored as it stands.
      co_await MembershipService::instance().setStatus(m.id, action);
    }
    // Reloads the lists so that the summary, the due section and the tile all follow the change.
    co_await _load();
  }

  // Lists the plans below a button for a new one. The button stays in place when there are no
  // plans, since it is the way to create the first.
  Widget plansTab(BuildContext& context, const WexloomTheme& theme) {
    std::vector<Widget> rows;
    rows.push_back(Align({.alignment = Alignments::centerLeft,
                          .child = OutlinedButton({.key = ValueKey("plans-new"),
                                                   .onPressed = [this] { _editPlan(std::nullopt); },
                                                   .child = Row({.mainAxisSize = MainAxisSize::min,
                                                                 .spacing = 8,
                                                                 .children = {Icon(kAdd),
                                                                              Text("New plan")}})})}));
    rows.push_back(SizedBox({.height = 8}));
    if (plans_.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::all(16),
           .child = Text("No membership plans yet. A plan is the subscription you sell \u2014 a "
                         "price, a billing cycle, a member discount, and benefits.",
                         {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})})}));
    }
    for (const auto& plan : plans_) {
      std::string line = plan.priceLabel();
      if (plan.memberDiscountPercent > 0)
        line += " \u00b7 " + wholePercent(plan.memberDiscountPercent) + "% off";
      // Plans without included visits leave this part out, and inactive plans stay in the list
      // with a mark so they can be edited.
      if (plan.includedVisits >= 1)
        line += " \u00b7 " + std::to_string(plan.includedVisits) + " visit(s)/yr";
      if (!plan.isActive) line += " \u00b7 inactive";
      const std::string key = "plan-" + std::to_string(plan.id);
      // Tapping the card does the same as choosing Edit in its menu. Both callbacks hold their own
      // copy of the plan.
      rows.push_back(Card(
          {.key = ValueKey(key),
           .child = ListTile(
               {.title = Text(plan.name),
                .subtitle = Text(line),
                .trailing = PopupMenuButton(
                    {.key = ValueKey(key + "-menu"),
                     .itemBuilder =
                         [](BuildContext&) {
                           return std::vector<PopupMenuItem>{{"edit", Text("Edit")},
                                                             {"delete", Text("Delete")}};
                         },
                     .onSelected =
                         [this, plan](const std::string& v) {
                           // The menu has two values, so whatever is not "edit" is a deletion,
                           // which still asks for confirmation.
                           if (v == "edit") {
                             _editPlan(plan);
                           } else {
                             _deletePlan(plan);
                           }
                         },
                     .icon = Icon(kMore)}),
                .onTap = [this, plan] { _editPlan(plan); }})}));
    }
    return ListView({.padding = listPadding(context), .children = std::move(rows)});
  }

  // Creates a plan when given none and edits the given one otherwise. The same dialog serves both,
  // and the difference is the filled-in fields, the title and the id passed on at the end.
  Task<> _editPlan(std::optional<MembershipPlan> plan) {
    auto form = std::make_shared<PlanForm>();
    if (plan) {
      form->name->setText(plan->name);
      // Shown in currency units with two decimals, so 2500 cents reads "25.00". Saving turns the
      // text back into cents.
      form->price->setText(Money::fromCents(plan->priceCents).toString(2));
      form->discount->setText(discountText(plan->memberDiscountPercent));
      form->visits->setText(std::to_string(plan->includedVisits));
      form->benefits->setText(plan->benefits.value_or(""));
      form->interval = plan->billingInterval;
      form->active = plan->isActive;
    }
    const std::string title = plan ? "Edit plan" : "New plan";
    // Waits here until the dialog closes. The builder captures the shared form, not this state, so
    // it can run again without touching the screen.
    const auto saved = co_await showDialog<bool>(
        context(), {.builder = [form, title](BuildContext&) -> Widget {
          // The dialog is not rebuilt by this state's setState, so it needs its own setter. The
          // billing choice and the active switch use it, while the text fields keep their text in
          // controllers.
          return StatefulBuilder({.builder = [form, title](BuildContext& dialog,
                                                           const StateSetter& set) {
            // The buttons pop through the dialog's own context, which closes the dialog and not
            // the screen below it.
            BuildContext* d = &dialog;
            const auto field = [](const char* key, const char* label,
                                  const std::shared_ptr<TextEditingController>& c, int lines = 1) {
              return TextFormField({.key = ValueKey(key),
                                    .controller = c,
                                    .decoration = {.labelText = label},
                                    .maxLines = lines});
            };
            // Blank discount and visits are saved as 0; the price must be given.
            const auto number = [](const char* key, const char* label,
                                   const std::shared_ptr<TextEditingController>& c,
                                   NumberRules rules) {
              return NumberFormField({.key = ValueKey(key),
                                      .controller = c,
                                      .decoration = {.labelText = label},
                                      .rules = std::move(rules)});
            };
            // The name and the price are marked as required. The number fields carry a kind, and
            // the same kinds are used below to read the texts, so checking and reading follow the
            // same rules.
            return AlertDialog(
                {.title = Text(title),
                 .content = Form({.key = form->form, .child = Column(
                     {.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .mainAxisSize = MainAxisSize::min,
                      .spacing = 12,
                      .children =
                          {TextFormField({.key = ValueKey("plan-name"),
                                          .controller = form->name,
                                          .decoration = {.labelText = "Plan name"},
                                          .required = true}),
                           Row({.spacing = 12,
                                .children =
                                    {Expanded({.child = number("plan-price", "Price", form->price,
                                                               {.kind = NumberKind::money,
                                                                .required = true})}),
                                     Expanded({.child = DropdownButton<std::string>(
                                                   {.key = ValueKey("plan-billing"),
                                                    .value = BillingIntervalX::wire(form->interval),
                                                    .items = {{"monthly", Text("Monthly")},
                                                              {"yearly", Text("Yearly")}},
                                                    .onChanged =
                                                        [form, set](std::optional<std::string> v) {
                                                          set([&] {
                                                            // The dropdown works with the stored names "monthly"
                                                            // and "yearly", which are turned back into the enum
                                                            // here. No value counts as monthly.
                                                            form->interval =
                                                                BillingIntervalX::fromWire(
                                                                    v.value_or("monthly"));
                                                          });
                                                        },
                                                    .decoration = {.labelText = "Billing"},
                                                    .isExpanded = true})})}}),
                           Row({.spacing = 12,
                                .children = {Expanded({.child = number(
                                                           "plan-discount", "Member discount %",
                                                           form->discount,
                                                           {.kind = NumberKind::percent})}),
                                             Expanded({.child = number(
                                                           "plan-visits", "Visits / yr",
                                                           form->visits,
                                                           {.kind = NumberKind::integer})})}}),
                           field("plan-benefits", "Benefits (shown to staff)", form->benefits, 2),
                           Row({.children = {Expanded({.child = Text("Active")}),
                                             Switch({.key = ValueKey("plan-active"),
                                                     .value = form->active,
                                                     .onChanged =
                                                         [form, set](bool on) {
                                                           set([&] { form->active = on; });
                                                         }})}})}})}),
                 .actions = {TextButton({.key = ValueKey("plan-cancel"),
                                         .onPressed = [d] { Navigator::pop(*d, false); },
                                         .child = Text("Cancel")}),
                             FilledButton({.key = ValueKey("plan-save"),
                                           .onPressed = [d, valid = form->form] {
                                             // Saving goes through the form's validation, whereas
                                             // Cancel pops false directly and needs no valid
                                             // input.
                                             closeIfValid(*d, valid);
                                           },
                                           .child = Text("Save")})},
                 .width = 460});
          }});
        }});
    // A dialog closed without an answer gives an empty result, which is treated like Cancel.
    if (!saved.value_or(false)) co_return;
    // A name made only of spaces ends the action here, with nothing written.
    if (trimmedText(form->name->text()).empty()) co_return;
    // An id updates that plan, and no id creates a new one. The price "19.99" becomes 1999 cents.
    // Texts that give no number fall back to zero, which is how blank discount and visits fields
    // are stored.
    co_await MembershipService::instance().upsertPlan(
        {.id = plan ? std::optional(plan->id) : std::nullopt,
         .name = form->name->text(),
         .priceCents =
             fieldNumber(form->price->text(), NumberKind::money).value_or(Money()).toCents(),
         .billingInterval = form->interval,
         .memberDiscountPercent =
             fieldNumber(form->discount->text(), NumberKind::percent).value_or(Money()).toDouble(),
         .includedVisits = static_cast<std::int64_t>(
             readNumber(form->visits->text(), NumberKind::integer).value_or(0)),
         .benefits = form->benefits->text(),
         .isActive = form->active});
    co_await _load();
  }

  // Takes the plan by value, so the dialog's text and the deletion refer to the same plan even if
  // the list is reloaded in between.
  Task<> _deletePlan(MembershipPlan plan) {
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [plan](BuildContext& dialog) -> Widget {
          BuildContext* d = &dialog;
          return AlertDialog(
              {.title = Text("Delete " + plan.name + "?"),
               .content = Text("Customers already enrolled keep their membership. The plan can no "
                               "longer be sold to new customers."),
               .actions = {TextButton({.onPressed = [d] { Navigator::pop(*d, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("plan-delete-confirm"),
                                         .onPressed = [d] { Navigator::pop(*d, true); },
                                         .child = Text("Delete")})}});
        }});
    // Only an explicit true deletes. Cancel gives false, and closing the dialog another way gives
    // an empty result.
    if (!confirmed.value_or(false)) co_return;
    co_await MembershipService::instance().deletePlan(plan.id);
    co_await _load();
  }

  // Lets the user pair a customer with a plan and enrolls them. It works from the names and plans
  // already loaded, so opening the dialog needs no request.
  Task<> _enroll() {
    // The map is ordered by client id, so the pairs are copied into a vector that can be sorted by
    // name for the dropdown.
    std::vector<std::pair<std::int64_t, std::string>> customers(names_.begin(), names_.end());
    // Names are compared in lower case, and equal ones keep their id order. With 2 "bob", 5 "Ann"
    // and 9 "ann", the list reads Ann (5), ann (9), bob.
    std::stable_sort(customers.begin(), customers.end(), [](const auto& a, const auto& b) {
      return toLowerText(a.second) < toLowerText(b.second);
    });
    // Without this return, taking the first customer below would read from an empty vector.
    if (customers.empty()) {
      (void)ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Add a customer first."), .duration = std::chrono::seconds(4)}));
      co_return;
    }
    // Keeps the whole plan and not just its id, because enrolling takes the plan itself.
    struct Choice {
      std::int64_t client;
      MembershipPlan plan;
    };
    // Starts on the first customer by name and the first plan, so both dropdowns have a valid
    // value and Enroll works without touching either. Sharing the object lets the picks outlive
    // the dialog.
    auto choice = std::make_shared<Choice>(Choice{customers.front().first, plans_.front()});
    // The dialog offers this copy, so its choices stay the same even if the screen's list is
    // replaced while it is open.
    const auto plans = plans_;
    const auto enrolled = co_await showDialog<bool>(
        context(), {.builder = [choice, customers, plans](BuildContext&) -> Widget {
          return StatefulBuilder({.builder = [choice, customers, plans](BuildContext& dialog,
                                                                       const StateSetter& set) {
            BuildContext* d = &dialog;
            // Filled again on each rebuild of the dialog, because the lists are moved into the
            // dropdowns below.
            std::vector<DropdownMenuItem<std::int64_t>> people, offered;
            for (const auto& [id, name] : customers) people.push_back({id, Text(name)});
            for (const auto& p : plans)
              offered.push_back({p.id, Text(p.name + " (" + p.priceLabel() + ")")});
            return AlertDialog(
                {.title = Text("Enroll a customer"),
                 .content = Column(
                     {.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .mainAxisSize = MainAxisSize::min,
                      .spacing = 12,
                      .children =
                          {DropdownButton<std::int64_t>(
                               {.key = ValueKey("enroll-customer"),
                                .value = choice->client,
                                .items = std::move(people),
                                .onChanged =
                                    [choice, set](std::optional<std::int64_t> v) {
                                      // An empty selection is ignored, which keeps the last
                                      // customer picked and means there is one at all times.
                                      if (v) set([&] { choice->client = *v; });
                                    },
                                .decoration = {.labelText = "Customer"},
                                .isExpanded = true}),
                           DropdownButton<std::int64_t>(
                               {.key = ValueKey("enroll-plan"),
                                .value = choice->plan.id,
                                .items = std::move(offered),
                                .onChanged =
                                    [choice, plans, set](std::optional<std::int64_t> v) {
                                      // The dropdown reports a plan id, so the matching plan is
                                      // looked up in the copy. If none matches, the earlier choice
                                      // stands.
                                      for (const auto& p : plans)
                                        if (v && p.id == *v) set([&] { choice->plan = p; });
                                    },
                                .decoration = {.labelText = "Plan"},
                                .isExpanded = true})}}),
                 .actions = {TextButton({.key = ValueKey("enroll-cancel"),
                                         .onPressed = [d] { Navigator::pop(*d, false); },
                                         .child = Text("Cancel")}),
                             FilledButton({.key = ValueKey("enroll-confirm"),
                                           .onPressed = [d] { Navigator::pop(*d, true); },
                                           .child = Text("Enroll")})},
                 .width = 460});
          }});
        }});
    if (!enrolled.value_or(false)) co_return;
    // Reads whatever was picked last, as the dropdowns wrote their changes straight into the
    // shared choice.
    co_await MembershipService::instance().enroll(choice->client, choice->plan);
    co_await _load();
  }

  bool loading_ = true;
  std::vector<MembershipPlan> plans_;
  std::vector<ClientMembership> memberships_;
  // Client names by client id. Read it through _clientName when drawing, since an id may be
  // missing.
  std::map<std::int64_t, std::string> names_;
  std::shared_ptr<TabController> tabs_;
};

}  // namespace

std::shared_ptr<StateBase> MembershipsScreen::createState() const {
  return std::make_shared<MembershipsState>();
}

}  // namespace app
