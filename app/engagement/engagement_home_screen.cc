/*
 * Lists engagements and creates new ones through a chain of sheets. The list screen opens the
 * new-engagement sheet, which in turn opens the customer picker; a sheet hands its result back by
 * popping with it, and closing one without a result yields no value. After a create the list is
 * reloaded and the new engagement opened, and coming back from an engagement reloads the list
 * again. The coroutines check that their state is still mounted after a wait, before they touch it
 * or its context.
 */
#include "app/engagement/engagement_home_screen.h"

#include <cstdlib>
#include <exception>
#include <vector>

#include "app/engagement/engagement_screen.h"
#include "app/engagement/engagement_icons.h"
#include "app/services/engineering/engagement_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"

namespace app {

// Keeps only digits, dots and minus signs, so "$12,500.50" is read as 12500.5. Text with none of
// these gives no amount.
std::optional<double> engagementContractAmount(const std::string& text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') kept += c;
  if (kept.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(kept.c_str(), &end);
  // strtod stops at the first character that does not fit, so the text counts only if it was used
  // up: "1.2.3" stops at the second dot and "5-3" at the minus, and both give no amount. A lone
  // minus converts nothing and is refused the same way.
  if (end != kept.c_str() + kept.size()) return std::nullopt;
  return value;
}

namespace {

using namespace ui;

// ---- the manufacturer picker

class CustomerSheet : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Three states drive the sheet: no answer yet shows a spinner, an empty answer shows the hint to
// add a client, and a filled one shows rows. Earlier results stay up while a later search runs.
class CustomerSheetState : public State<CustomerSheet> {
 public:
  void initState() override {
    search_ = TextEditingController::create();
    _search("");
  }
  void dispose() override {
    search_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    Widget results;
    if (!results_) {
      results = Center(CircularProgressIndicator());
    } else if (results_->empty()) {
      results = Center(Padding({.padding = EdgeInsets::all(24),
                                .child = Text("Add the manufacturer as a Baltrune client first.",
                                              {.style = theme.bodyMedium().merge(
                                                   {.color = theme.secondaryText()}),
                                               .textAlign = TextAlign::center})}));
    } else {
      std::vector<Widget> rows;
      // Tapping a row closes the sheet with that client as its result, which is what _pickCustomer
      // waits for.
      for (const auto& client : *results_)
        rows.push_back(ListTile({.key = ValueKey("customer-" + client.clientId),
                                 .title = Text(client.displayName),
                                 .onTap = [ctx, client] { Navigator::pop(*ctx, client); }}));
      results = ListView({.children = std::move(rows)});
    }
    return Padding({.padding = EdgeInsets::all(16),
                    .child = Column({.spacing = 12,
                                     .children = {
                                         TextField({.key = ValueKey("customer-search"),
                                                    .controller = search_,
                                                    .decoration = {.hintText = "Manufacturer",
                                                                   .prefixIcon = Icon(Icons::search)},
                                                    .autofocus = true,
                                                    .onChanged = [this](const std::string& text) {
                                                      _search(text);
                                                    }}),
                                         Expanded({.child = std::move(results)})}})});
  }

 private:
  // Answers that come back after a later search are dropped.
  Task<> _search(std::string query) {
    // Each search takes a number and compares it on return. After typing "a" and then "ab" the
    // counter stands at 3, the empty search at the start being 1, so a late answer for "a" (2) is
    // dropped and cannot overwrite the one for "ab".
    const int asked = ++searches_;
    auto found = co_await EngagementService::instance().listCustomers(std::move(query));
    if (!mounted() || asked != searches_) co_return;
    setState([&] { results_ = std::move(found); });
  }

  std::shared_ptr<TextEditingController> search_;
  std::optional<std::vector<EngagementClientRef>> results_;
  int searches_ = 0;
};

std::shared_ptr<StateBase> CustomerSheet::createState() const {
  return std::make_shared<CustomerSheetState>();
}

// ---- the new-engagement sheet

class NewEngagementSheet : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class NewEngagementSheetState : public State<NewEngagementSheet> {
 public:
  void initState() override {
    machine_ = TextEditingController::create();
    contract_ = TextEditingController::create();
  }
  void dispose() override {
    machine_.reset();
    contract_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The item's value is the package id and the label is only for display, so package_ can go
    // straight to the create call.
    std::vector<DropdownMenuItem<std::string>> packages;
    for (const auto& p : EngagementPackage::all())
      packages.push_back({std::string(p.id), Text(std::string(p.label))});
    std::vector<Widget> form{
        Text("New engagement", {.style = theme.titleLarge()}),
        Text("The line keeps running until you tap cutover.",
             {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        TextField({.key = ValueKey("engagement-machine"),
                   .controller = machine_,
                   .decoration = {.labelText = "Machine / line",
                                  .hintText = "Cell 3 welder, Cartoner 2…"},
                   .textInputAction = TextInputAction::next,
                   .textCapitalization = TextCapitalization::words}),
        Card({.margin = EdgeInsets::all(0),
              .child = ListTile({.key = ValueKey("engagement-customer"),
                                 .title = Text(customer_ ? customer_->displayName : "Manufacturer"),
                                 .subtitle = Text("Baltrune client — their designs stay on this "
                                                  "engagement"),
                                 .trailing = Icon(engagement_icons::business),
                                 .onTap = [this] { _pickCustomer(); }})}),
        DropdownButton<std::string>({.key = ValueKey("engagement-package"),
                                     .value = package_,
                                     .items = std::move(packages),
                                     .onChanged =
                                         [this](std::optional<std::string> id) {
                                           // A callback without a value leaves the current package
                                           // in place, since the description below looks it up by
                                           // id.
                                           if (id) setState([&] { package_ = *id; });
                                         },
                                     .decoration = {.labelText = "Package"},
                                     .isExpanded = true}),
        Text(std::string(EngagementPackage::byId(package_).description),
             {.key = ValueKey("engagement-package-description"),
              .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        NumberFormField({.key = ValueKey("engagement-contract"),
                         .controller = contract_,
                         .decoration = {.labelText = "Contract (optional)", .prefixText = "$"},
                         .rules = {.kind = NumberKind::money}}),
    };
    if (error_)
      form.push_back(Text(*error_, {.key = ValueKey("engagement-error"),
                                    .style = theme.bodyMedium().merge({.color = theme.error()})}));
    // While a save runs the button gets an empty callback and another label. _save also tests
    // saving_ itself, in case a second tap arrives before the rebuild.
    form.push_back(FilledButton({.key = ValueKey("engagement-create"),
                                 .onPressed = saving_ ? std::function<void()>()
                                                      : std::function<void()>([this] { _save(); }),
                                 .child = Text(saving_ ? "Saving…" : "Create engagement")}));
    return SingleChildScrollView(
        {.padding = EdgeInsets::fromLTRB(20, 8, 20, 24),
         .child = Form({.key = form_,
                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 14,
                                         .children = std::move(form)})})});
  }

 private:
  Task<> _pickCustomer() {
    auto picked = co_await showModalBottomSheet<EngagementClientRef>(
        context(), {.builder = [](BuildContext&) { return make<CustomerSheet>(); },
                    .isScrollControlled = true,
                    .heightFactor = 0.7,
                    .showDragHandle = true});
    // Closing the picker without a choice keeps the customer picked before.
    if (!mounted() || !picked) co_return;
    setState([&] { customer_ = std::move(*picked); });
  }

  Task<> _save() {
    if (saving_) co_return;
    // A contract that is no amount stays in its field with the reason; nothing is created.
    if (auto* f = form_.currentState(); f && !f->validate()) co_return;
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    // The name falls back in steps: the typed machine name without surrounding blanks, then the
    // customer's name, then "New machine". A field holding nothing but blanks counts as empty.
    std::string name = trimText(machine_->text());
    if (name.empty()) name = customer_ ? customer_->displayName : "New machine";
    // These hold the outcome past the try block, so one mounted check serves success and failure
    // alike.
    std::optional<EngagementRecord> created;
    std::optional<std::string> failure;
    try {
      // The customer id is sent only if one was picked, and a blank contract field goes as no
      // amount, not as zero.
      created = co_await EngagementService::instance().create(
          customer_ ? std::optional<std::string>(customer_->clientId) : std::nullopt,
          engagementContractAmount(contract_->text()), name, package_);
    } catch (...) {
      // The text is made here because current_exception gives the exception only while it is being
      // handled.
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (created) {
      // Set without setState because the sheet closes next and need not be built again.
      saving_ = false;
      Navigator::pop(context(), *created);
      co_return;
    }
    // Keeps the sheet open with what was typed, shows the reason and frees the button for another
    // try.
    setState([&] {
      error_ = failure;
      saving_ = false;
    });
  }

  std::shared_ptr<TextEditingController> machine_, contract_;
  GlobalKey<FormState> form_;
  // The preselected id has to be one that EngagementPackage knows, as the dropdown's value and the
  // description lookup both use it.
  std::string package_ = "redesign";
  std::optional<EngagementClientRef> customer_;
  bool saving_ = false;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> NewEngagementSheet::createState() const {
  return std::make_shared<NewEngagementSheetState>();
}

// ---- the list

std::string cardSubtitle(const EngagementRecord& r) {
  std::string out = r.clientDisplayName ? *r.clientDisplayName : "No customer";
  out += " · " + std::string(r.package().label);
  out += " · " + std::string(r.currentGate().label);
  if (r.doNotStopProduction) out += " · Do not stop production";
  return out;
}

// Keeps the outcome of the latest load in three fields, which body reads in a fixed order:
// loading, then error, then the list.
class EngagementHomeState : public State<EngagementHomeScreen> {
 public:
  void initState() override { _reload(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Engagements",
                                  .leading = baltruneAppBarBack(context, "/make")}),
        .body = body(context),
        .floatingActionButton = FloatingActionButton::extended(
            {.key = ValueKey("engagements-new"),
             .onPressed = [this] { _newEngagement(); },
             .icon = Icon(Icons::add),
             .label = Text("New engagement")}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("engagements-loading")}));
    Widget content;
    // The error is tested before the empty list because a failed load also empties the list; the
    // other way round, a failure would show the invitation to start a first engagement.
    if (error_) {
      // The error and empty states are list views too, since pull to refresh needs something
      // scrollable under it.
      content = ListView(
          {.children = {Padding(
               {.padding = EdgeInsets::all(32),
                .child = Column({.spacing = 12,
                                 .children = {Icon(Icons::error_outline,
                                                   {.size = 48, .color = theme.error()}),
                                              Text("Could not load engagements",
                                                   {.style = theme.titleMedium()}),
                                              Text(*error_, {.style = theme.bodySmall(),
                                                             .textAlign = TextAlign::center}),
                                              FilledButton({.key = ValueKey("engagements-retry"),
                                                            .onPressed = [this] { _reload(); },
                                                            .child = Text("Retry")})}})})}});
    } else if (engagements_.empty()) {
      content = ListView(
          {.children = {Padding(
               {.padding = EdgeInsets::all(32),
                .child = Column(
                    {.spacing = 14,
                     .children = {
                         Text("One manufacturer. One machine. Off the running line.",
                              {.style = theme.headlineSmall(), .textAlign = TextAlign::center}),
                         Text("Take the R&D contract, attach the eBOM / mBOM / assembly BOM you "
                              "already have, prove a proto off-line, then cut over. This is not a "
                              "generic project list.",
                              {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                               .textAlign = TextAlign::center}),
                         FilledButton({.key = ValueKey("engagements-start"),
                                       .onPressed = [this] { _newEngagement(); },
                                       .child = Row({.mainAxisSize = MainAxisSize::min,
                                                     .spacing = 8,
                                                     .children = {Icon(Icons::precision_manufacturing),
                                                                  Text("Start the first engagement")}})})}})})}});
    } else {
      std::vector<Widget> cards;
      for (const auto& e : engagements_) {
        // The id is copied for the tap handler, so a tap does not depend on the list, which a
        // reload replaces.
        const std::string id = e.id;
        cards.push_back(Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                              .child = ListTile({.key = ValueKey("engagement-card-" + id),
                                                 .title = Text(e.title()),
                                                 .subtitle = Text(cardSubtitle(e)),
                                                 .trailing = Icon(Icons::chevron_right),
                                                 .onTap = [this, ctx, id] { _open(*ctx, id); }})}));
      }
      content = ListView({.key = ValueKey("engagements-list"),
                          .padding = EdgeInsets::fromLTRB(12, 12, 12, 88),
                          .children = std::move(cards)});
    }
    // Handing over the load's own future ties the end of the refresh gesture to the end of that
    // load.
    return RefreshIndicator({.onRefresh = [this]() -> base::Future<void> { return _reload().future(); },
                             .child = std::move(content)});
  }

  Task<> _reload() {
    // loading_ is already true on the first call from initState, so no setState happens there; a
    // later call sets it and swaps the content for the spinner.
    if (!loading_) setState([&] { loading_ = true; });
    std::vector<EngagementRecord> list;
    std::optional<std::string> failure;
    try {
      list = co_await EngagementService::instance().listEngagements();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    // The three fields change together. After a failure the list is still empty, so the cards
    // shown before give way to the error; after a success failure is unset, which clears an older
    // message.
    setState([&] {
      engagements_ = std::move(list);
      error_ = failure;
      loading_ = false;
    });
  }

  Task<> _open(BuildContext& context, std::string id) {
    // The push completes when the opened screen closes, and the reload then picks up what was
    // changed there.
    co_await Router::of(context).push(EngagementScreen::pathFor(id));
    if (mounted()) _reload();
  }

  Task<> _newEngagement() {
    // The gate is asked before anything opens, so a refusal ends here without showing the sheet.
    if (!RecordEditGate::allow(context(), AppArea::inventoryOps, "engagements")) co_return;
    auto created = co_await showModalBottomSheet<EngagementRecord>(
        context(), {.builder = [](BuildContext&) { return make<NewEngagementSheet>(); },
                    .isScrollControlled = true,
                    .showDragHandle = true});
    if (!mounted() || !created) co_return;
    // Not awaited, so the new engagement opens at once while the list behind it loads. The second
    // reload, after coming back, covers changes made on that screen.
    _reload();
    co_await Router::of(context()).push(EngagementScreen::pathFor(created->id));
    if (mounted()) _reload();
  }

  std::vector<EngagementRecord> engagements_;
  std::optional<std::string> error_;
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> EngagementHomeScreen::createState() const {
  return std::make_shared<EngagementHomeState>();
}

}  // namespace app
