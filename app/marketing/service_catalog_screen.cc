/*
 * Lets a business name the services it sells, adopt ones found in its existing work, and see how
 * many customers have each. The screen's _load reads services, uptake figures and suggestions and
 * publishes them together; list and card then build from those fields. Adding and editing share
 * one bottom sheet, which saves through the catalog service and closes with true, and that result
 * makes the screen load again. Adopting a suggestion skips the sheet and reloads afterwards.
 */
#include "app/marketing/service_catalog_screen.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/marketing/service_catalog_service.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kServicesIcon{0xe8f9};  // work_outline

// Singular for exactly 1, so 0 gives "0 customers" and 1 gives "1 customer".
std::string customers(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " customer" : " customers");
}

// Shows a message without waiting for it to go away, so the calling coroutine can carry on at
// once.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.key = ValueKey("services-snack"), .content = Text(text)})));
}

// The add/edit sheet; closes with true once saved.
class ServiceEditor : public StatefulWidget {
 public:
  explicit ServiceEditor(std::optional<ServiceOffering> service) : service(std::move(service)) {}
  // Empty when adding. Otherwise it holds the service as it was when the sheet opened, and its id
  // says which one to update.
  std::optional<ServiceOffering> service;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the sheet's input until it is saved. The text lives in the controllers, while cadence and
// the active switch are plain fields changed through setState.
class ServiceEditorState : public State<ServiceEditor> {
 public:
  // Fills the fields from the service being edited. When adding, nothing is set here and the
  // defaults at the fields' declarations apply.
  void initState() override {
    if (const auto& s = widget().service) {
      name_->setText(s->name);
      group_->setText(s->category.value_or(""));
      // A service without a price leaves the field blank, which is different from a price of zero:
      // 45 shows as "45.00", 0 as "0.00" and no price as nothing.
      if (s->defaultPrice) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", *s->defaultPrice);
        price_->setText(buf);
      }
      pitch_->setText(s->pitchBlurb.value_or(""));
      cadence_ = s->cadence;
      active_ = s->active;
    }
  }

  Widget build(BuildContext& context) override {
    const bool existing = widget().service.has_value();
    // A name made of spaces counts as empty. This is worked out during build, which is why the
    // name field calls setState with an empty function on each change: without that rebuild the
    // button would not follow the typing.
    const bool canSave = !saving_ && !trimText(name_->text()).empty();
    const auto& theme = WexloomTheme::of(context);
    TextStyle small = theme.bodySmall();
    small.color = theme.secondaryText();
    std::vector<Widget> children = {
        Text(existing ? "Edit service" : "Add a service", {.style = theme.titleMedium()}),
        TextField({.key = ValueKey("service-name"),
                   .controller = name_,
                   .decoration = {.labelText = "Name", .hintText = "Snow Removal"},
                   .onChanged = [this](const std::string&) { setState([] {}); }}),
        Row({.spacing = 12,
             .children =
                 {Expanded({.child = TextField({.key = ValueKey("service-group"),
                                                .controller = group_,
                                                .decoration = {.labelText = "Group (optional)",
                                                               .hintText = "Winter"}})}),
                  Expanded({.child = NumberFormField(
                                {.key = ValueKey("service-price"),
                                 .controller = price_,
                                 .decoration = {.labelText = "Usual price", .prefixText = "$"},
                                 .rules = {.kind = NumberKind::money}})})}}),
        SegmentedButton({.key = ValueKey("service-cadence"),
                         .segments = {{.value = "recurring", .label = "Repeating"},
                                      {.value = "one_time", .label = "One-off"},
                                      {.value = "either", .label = "Either"}},
                         .selected = {cadence_},
                         .onSelectionChanged =
                             [this](std::vector<std::string> picked) {
                               // An empty selection is ignored, so cadence_ keeps its last value
                               // and one segment stays selected.
                               if (!picked.empty()) setState([&] { cadence_ = picked.front(); });
                             }}),
        TextField({.key = ValueKey("service-pitch"),
                   .controller = pitch_,
                   .decoration = {.labelText = "How you describe it to customers"},
                   .maxLines = 3}),
        Text("Used to start a campaign about this service.", {.style = small}),
    };
    // A new service has no switch: create is not given an active flag, so there would be nowhere
    // to send the choice.
    if (existing) {
      children.push_back(
          SwitchListTile({.key = ValueKey("service-active"),
                          .value = active_,
                          .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
                          .title = Text("Still offering this"),
                          .subtitle = Text("Turn off to hide it without losing who bought it.")}));
    }
    // The handler is an empty function while the name is blank or a save is running, and the label
    // changes to "Saving…" for the latter.
    children.push_back(SizedBox(
        {.width = kUnbounded,
         .child =
             FilledButton({.key = ValueKey("service-save"),
                           .onPressed = canSave ? std::function<void()>([this] { (void)_save(); })
                                                : std::function<void()>(),
                           .child = Text(saving_ ? "Saving…" : "Save")})}));
    return SingleChildScrollView(
        {.padding = EdgeInsets::fromLTRB(16, 0, 16, 24),
         .child = Form({.key = form_,
                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 12,
                                         .children = std::move(children)})})});
  }

 private:
  // Checks the input, sends it to the catalog as an update or a new service, then either closes
  // the sheet or keeps it open with a message. The name and saving_ are checked again here, so the
  // method does not depend on the button's state. Nothing is awaited between that check and
  // setting saving_, so a second call during a save returns at once.
  Task<> _save() {
    const std::string name = trimText(name_->text());
    if (name.empty() || saving_) co_return;
    // A price that cannot be read stays in its field with the reason, the sheet open.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    setState([&] { saving_ = true; });
    // Read after validation, with the same money kind as the field's own rules. An unreadable
    // price has already stopped the save by now, so it cannot slip through as "no price".
    const std::optional<double> price = readNumber(price_->text(), NumberKind::money);
    const std::string group = trimText(group_->text());
    const std::string pitch = trimText(pitch_->text());
    // Stays empty on success; both branches below report a failure through it.
    std::optional<std::string> error;
    auto& catalog = ServiceCatalogService::instance();
    // The two calls treat blanks differently: update is given group and pitch as they are, even
    // when empty, while create gets no value for a blank one. Clearing the group of an existing
    // service therefore sends "" rather than leaving the field out.
    if (const auto& s = widget().service) {
      error = co_await catalog.update(s->id, {.name = name,
                                              .category = group,
                                              .defaultPrice = price,
                                              .cadence = cadence_,
                                              .pitchBlurb = pitch,
                                              .active = active_});
    } else {
      // Create answers with an id or nothing and gives no reason, so the message offers a taken
      // name as a question.
      const auto id = co_await catalog.create(
          name, cadence_, group.empty() ? std::nullopt : std::optional(group), price,
          pitch.empty() ? std::nullopt : std::optional(pitch));
      if (!id) error = "Could not save. Is that name already used?";
    }
    // Cleared before the outcome is looked at, so that after a failure the button works again and
    // the typed input is still there for another try.
    setState([&] { saving_ = false; });
    if (error) {
      snack(context(), *error);
      co_return;
    }
    // The true is what tells _edit to reload; a sheet closed in another way does not carry it.
    Navigator::pop(context(), true);
  }

  std::shared_ptr<TextEditingController> name_ = TextEditingController::create(),
                                         group_ = TextEditingController::create(),
                                         price_ = TextEditingController::create(),
                                         pitch_ = TextEditingController::create();
  // Reaches the form's state from _save so the price rule can be run; there is no state before the
  // form is built, which _save checks for.
  GlobalKey<FormState> form_;
  // Must be one of the segment values in build ("recurring", "one_time" or "either"), or no
  // segment would show as selected. It is passed to the catalog unchanged.
  std::string cadence_ = "either";
  bool active_ = true, saving_ = false;
};

std::shared_ptr<StateBase> ServiceEditor::createState() const {
  return std::make_shared<ServiceEditorState>();
}

// A bold number followed by its label, as in "4 subscribed". The label brings no space of its own;
// it is added here.
Widget stat(std::int64_t n, const char* label) {
  TextStyle bold;
  bold.fontWeight = 700;
  return RichText(TextSpan{.children = {TextSpan{.text = std::to_string(n), .style = bold},
                                        TextSpan{.text = std::string(" ") + label}}});
}

// Keeps the last loaded services, figures and suggestions. They are replaced as a whole by _load
// and not patched after an edit, so what is shown comes from a single round of reads.
class ServiceCatalogScreenState : public State<ServiceCatalogScreen> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("services-loading")}));
    } else {
      // The list is wrapped even when there are no services, so pull-to-refresh is offered there
      // too. The callback passes on the load's future, which tells the indicator when to stop.
      body = RefreshIndicator(
          {.onRefresh = [this] { return _load().future(); }, .child = list(context)});
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Services"}),
                     .body = body,
                     .floatingActionButton = FloatingActionButton::extended(
                         {.key = ValueKey("services-add"),
                          .onPressed = [this] { (void)_edit(std::nullopt); },
                          .icon = Icon(Icons::add),
                          .label = Text("Add service")})});
  }

 private:
  // Puts the page together from top to bottom: the introduction, the suggestions if there are any,
  // then the services or the empty state.
  Widget list(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle muted = theme.bodyMedium();
    muted.color = theme.secondaryText();
    std::vector<Widget> children = {
        Text("Naming what you sell lets Baltrune tell you who buys it, who used to, and who has "
             "never been asked.",
             {.style = theme.bodyMedium()})};
    if (!suggestions_.empty()) {
      children.push_back(Text("Found in your existing work", {.style = theme.titleMedium()}));
      children.push_back(Text("You already schedule these. Add one and its customers come with it.",
                              {.style = muted}));
      // The button's handler captures a copy of the suggestion, because a reload replaces
      // suggestions_ and a reference into it would dangle. The keys are built from the name, so
      // names have to differ within the list.
      for (const auto& s : suggestions_) {
        children.push_back(Card(
            {.child = ListTile(
                 {.key = ValueKey("suggestion-" + s.name),
                  .title = Text(s.name),
                  .subtitle = Text(customers(s.clients) + (s.recurring ? " on a schedule" : "")),
                  .trailing = TextButton({.key = ValueKey("adopt-" + s.name),
                                          .onPressed = [this, s] { (void)_adopt(s); },
                                          .child = Text("Add")})})}));
      }
    }
    // With suggestions but no services, neither branch runs: the suggestions already give the user
    // something to add, so the "No services yet" block is left out.
    if (services_.empty() && suggestions_.empty()) {
      children.push_back(emptyState(theme));
    } else if (!services_.empty()) {
      children.push_back(Text("Your services", {.style = theme.titleMedium()}));
      for (const auto& s : services_) children.push_back(card(context, theme, s));
    }
    return SingleChildScrollView(
        {.key = ValueKey("services-list"),
         // Room below the last card for the floating button.
         .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
         .child = BaltruneMaxWidth(720, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 12,
                                                .children = std::move(children)}))});
  }

  // Its button opens the same blank sheet as the floating one.
  Widget emptyState(const WexloomTheme& theme) {
    return Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column(
             {.key = ValueKey("services-empty"),
              .spacing = 12,
              .children = {
                  Icon(kServicesIcon, {.size = 48, .color = theme.secondaryText()}),
                  Text("No services yet", {.style = theme.titleMedium()}),
                  Text("Add the things you sell — mowing, snow removal, a spring "
                       "clean-up. Baltrune then tracks who buys each one.",
                       {.textAlign = TextAlign::center}),
                  FilledButton({.key = ValueKey("services-add-first"),
                                .onPressed = [this] { (void)_edit(std::nullopt); },
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = {Icon(Icons::add),
                                                           Text("Add your first service")}})})}})});
  }

  // Builds one service's card. The head row is always there; the figures, the summary line and the
  // pitch button depend on what uptake_ holds for this id. The edit handler captures its own copy
  // of the service, since s refers to an element that the next load replaces.
  Widget card(BuildContext& context, const WexloomTheme& theme, const ServiceOffering& s) {
    std::vector<Widget> head = {Expanded({.child = Text(s.name, {.style = theme.titleSmall()})})};
    if (!s.active) head.push_back(Chip({.label = Text("Inactive")}));
    head.push_back(IconButton({.key = ValueKey("service-edit-" + std::to_string(s.id)),
                               .onPressed = [this, s] { (void)_edit(s); },
                               .tooltip = "Edit",
                               .child = Icon(Icons::edit)}));
    std::vector<Widget> rows = {Row({.spacing = 8, .children = std::move(head)})};
    // Looked up with find because operator[] would insert zero figures for a service that has
    // none, and the card would then show them as real.
    if (const auto it = uptake_.find(s.id); it != uptake_.end()) {
      const ServiceUptake& u = it->second;
      // The subscriber count is shown even at 0, the others from 1 up. With 4 subscribed, 0 bought
      // once, 2 lapsed and 0 declined, the card reads "4 subscribed" and "2 lapsed".
      std::vector<Widget> stats = {stat(u.subscribed, "subscribed")};
      if (u.oneTime >= 1) stats.push_back(stat(u.oneTime, "bought once"));
      if (u.lapsed >= 1) stats.push_back(stat(u.lapsed, "lapsed"));
      if (u.declined > 0) stats.push_back(stat(u.declined, "said no"));
      rows.push_back(Wrap({.spacing = 16, .runSpacing = 4, .children = std::move(stats)}));
      TextStyle muted = theme.bodySmall();
      muted.color = theme.secondaryText();
      rows.push_back(Text(u.opportunity(), {.style = muted}));
      // Without customers left to win there is nobody to pitch to, so the button is left out.
      if (u.notOnIt > 0) {
        // The router is found during build and its pointer captured, so the handler does not hold
        // on to a context reference that may be gone by the time of the tap.
        Router* router = &Router::of(context);
        rows.push_back(Align(
            {.alignment = Alignments::centerLeft,
             .child = TextButton(
                 {.key = ValueKey("service-pitch-" + std::to_string(s.id)),
                  .onPressed = [router] { base::unawaited(router->pushNamed("CampaignComposer")); },
                  .child = Text("Pitch it")})}));
      }
    }
    return Card({.key = ValueKey("service-" + std::to_string(s.id)),
                 .child = Padding({.padding = EdgeInsets::fromLTRB(16, 8, 8, 12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(rows)})})});
  }

  // Reads the three sets one after the other and publishes them in a single setState, so the cards
  // do not pair new services with old figures. While it runs, loading_ puts the spinner in place
  // of the list.
  Task<> _load() {
    setState([&] { loading_ = true; });
    auto& catalog = ServiceCatalogService::instance();
    auto services = co_await catalog.list(false);
    auto figures = co_await catalog.uptake();
    auto suggestions = co_await catalog.suggestions();
    setState([&] {
      services_ = std::move(services);
      // Emptied first so that a service without figures in this round does not keep those of the
      // last one.
      uptake_.clear();
      for (const auto& u : figures) uptake_[u.serviceId] = u;
      suggestions_ = std::move(suggestions);
      loading_ = false;
    });
  }

  // Takes the suggestion by value: the coroutine still needs its name and count after the await,
  // when the caller's copy may be gone.
  Task<> _adopt(ServiceSuggestion s) {
    const auto error = co_await ServiceCatalogService::instance().adoptSuggestion(s);
    // An error text is shown as it came; otherwise the success line is used, for example "Added
    // Mowing with its 1 existing customer."
    snack(context(),
          error.value_or("Added " + s.name + " with its " + std::to_string(s.clients) +
                         " existing " + (s.clients == 1 ? "customer" : "customers") + "."));
    // Runs after a failure too, which brings the list back in line with what is stored. After a
    // success the adopted service arrives through this read.
    co_await _load();
  }

  // Opens the sheet to add when service is empty, or to edit the given one. The builder has its
  // own copy, so it can run after this call's caller has returned.
  Task<> _edit(std::optional<ServiceOffering> service) {
    const auto saved = co_await showModalBottomSheet<bool>(
        context(), {.builder = [service](BuildContext&) { return make<ServiceEditor>(service); },
                    .isScrollControlled = true,
                    .showDragHandle = true});
    // The result is empty when the sheet is dismissed without saving, so both the presence and the
    // value are tested; a dismissal keeps the list as it is and costs no read.
    if (saved && *saved) co_await _load();
  }

  std::vector<ServiceOffering> services_;
  // Figures by service id. A service may have no entry, and card leaves out its figures then.
  std::map<std::int64_t, ServiceUptake> uptake_;
  std::vector<ServiceSuggestion> suggestions_;
  // Starts true so that the first build shows the spinner instead of the "No services yet" block.
  bool loading_ = true;
};

}  // namespace

ServiceCatalogScreen::ServiceCatalogScreen(ui::Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> ServiceCatalogScreen::createState() const {
  return std::make_shared<ServiceCatalogScreenState>();
}

}  // namespace app
