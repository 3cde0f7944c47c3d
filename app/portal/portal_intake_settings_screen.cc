/*
 * Edits the portal intake settings on a local copy and stores them in one go. initState() seeds
 * the fields from the catalog and load() lays the stored settings over them; build() then shows
 * the spinner, the load error or form(). The switches and chooseTrade() change only the state's
 * members: fieldTile() hands back a changed field, which form() puts into fields_ by key. save()
 * sends everything to the service and reports the outcome in a snack bar. loading_, loadError_ and
 * saving_ decide what is drawn and whether Save can be pressed.
 */
#include "app/portal/portal_intake_settings_screen.h"

#include <limits>

#include "app/services/portal/portal_intake.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kExplanation =
    "Intake is not one shop-wide address like the public quote form's /quote/myshop. Each "
    "customer has their own link: open the customer, then Invoices, then \"Share Client Portal "
    "Link\". The link is the app's public web address followed by /portal/ and the customer's "
    "token. The fields switched on here appear on the \"Your Info\" tab of that link.";

// One field's card; a switch hands back a copy with that one flag changed.
Widget fieldTile(BuildContext& context, const PortalIntakeField& field,
                 std::function<void(PortalIntakeField)> onChanged) {
  const auto& theme = WexloomTheme::of(context);
  const std::string key = "intake-field-" + field.key;
  return Card(
      {.key = ValueKey(key),
       .margin = EdgeInsets::fromLTRB(0, 4, 0, 4),
       .child = Padding(
           {.padding = EdgeInsets::fromLTRB(12, 10, 12, 4),
            .child = Column(
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {
                     Text(field.label, {.style = theme.titleSmall()}),
                     Text(std::string(portalIntakeFieldTypeName(field.type)) + " · " + field.key,
                          {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                     SwitchListTile({.key = ValueKey(key + "-shown"),
                                     .value = field.enabled,
                                     .onChanged =
                                         [field, onChanged](bool on) {
                                           // Only the shown flag changes; required keeps its
                                           // value. A required email field switched off is saved
                                           // as enabled false and required true, and is required
                                           // again once it is shown.
                                           onChanged(field.copyWith(on));
                                         },
                                     .title = Text("Show in portal"),
                                     .dense = true}),
                     SwitchListTile({.key = ValueKey(key + "-required"),
                                     .value = field.required,
                                     .onChanged = field.enabled
                                                      ? std::function<void(bool)>(
                                                            [field, onChanged](bool on) {
                                                              // The two nullopts leave the earlier arguments'
                                                              // values alone. A hidden field gets an empty handler
                                                              // instead, which disables its Required switch.
                                                              onChanged(field.copyWith(
                                                                  std::nullopt, std::nullopt, on));
                                                            })
                                                      : std::function<void(bool)>(),
                                     .title = Text("Required"),
                                     .dense = true}),
                 }})})});
}

class PortalIntakeSettingsState : public State<PortalIntakeSettingsScreen> {
 public:
  // The controllers have to exist before load() runs, since it writes the stored texts into them.
  // The catalog's fields stand in for an organization that has no stored settings, in which case
  // load() leaves them as they are.
  void initState() override {
    headline_ = TextEditingController::create("");
    welcome_ = TextEditingController::create("");
    fields_ = PortalIntakeFieldCatalog::fields();
    load();
  }
  // After this both controllers are null, which is why load() tests mounted() before it calls
  // setText.
  void dispose() override {
    headline_.reset();
    welcome_.reset();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("intake-settings-loading")}));
    } else if (loadError_) {
      body = Center(Padding(
          {.padding = EdgeInsets::all(24),
           .child = Text(*loadError_, {.key = ValueKey("intake-settings-error"),
                                       .textAlign = TextAlign::center})}));
    } else {
      body = form(context);
    }
    // The bar is drawn in all three states, so the back arrow works while loading and after a
    // failed load.
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Client portal intake",
                          .leading = IconButton({.key = ValueKey("intake-settings-back"),
                                                 .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body)});
  }

 private:
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    std::vector<DropdownMenuItem<std::string>> trades;
    for (const auto& t : PortalIntakeFieldCatalog::tradeTemplates())
      trades.push_back({t.id, Text(t.label)});
    std::vector<Widget> items{
        Text(kExplanation, {.style = muted}),
        SwitchListTile({.key = ValueKey("intake-settings-enabled"),
                        .value = enabled_,
                        .onChanged = [this](bool on) { setState([&] { enabled_ = on; }); },
                        .title = Text("Enable intake form in client portal")}),
        SwitchListTile(
            {.key = ValueKey("intake-settings-roadside"),
             .value = roadside_,
             .onChanged = [this](bool on) { setState([&] { roadside_ = on; }); },
             .title = Text("Enable roadside requests"),
             .subtitle = Text("Adds a Roadside tab where a stranded customer shares their GPS "
                              "location and photos. Requests land on the Roadside board.")}),
        DropdownButton<std::string>({.key = ValueKey("intake-settings-trade"),
                                     .value = trade_,
                                     .items = std::move(trades),
                                     .onChanged =
                                         [this](std::optional<std::string> id) {
                                           if (id) chooseTrade(*id);
                                         },
                                     .decoration = {.labelText = "Start from a trade"},
                                     .isExpanded = true}),
        Text("Turns on the fields that trade usually asks for. You can change any of them "
             "afterwards.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        TextField({.key = ValueKey("intake-settings-headline"),
                   .controller = headline_,
                   .decoration = {.labelText = "Headline", .hintText = "Update your information"}}),
        TextField({.key = ValueKey("intake-settings-welcome"),
                   .controller = welcome_,
                   .decoration = {.labelText = "Welcome message"},
                   .maxLines = 3}),
        Text("Fields", {.style = theme.titleMedium()}),
    };
    for (const auto& field : fields_) {
      items.push_back(fieldTile(context, field, [this](PortalIntakeField changed) {
        setState([&] {
          // The field is found by its key, not by position, because a trade chosen in between
          // replaces the whole list. A changed field whose key is gone from the list alters
          // nothing.
          for (auto& f : fields_)
            if (f.key == changed.key) f = changed;
        });
      }));
    }
    // An empty handler disables the button while a save runs, and the label changes with it.
    items.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton({.key = ValueKey("intake-settings-save"),
                                .onPressed = saving_ ? std::function<void()>() : [this] { save(); },
                                .child = Text(saving_ ? "Saving…" : "Save")})}));
    // A gap goes before each item except the first, so n items become 2n - 1 children: 8 fixed
    // items, 21 catalog fields and the button make 30, hence 59.
    std::vector<Widget> spaced;
    for (auto& item : items) {
      if (!spaced.empty()) spaced.push_back(SizedBox({.height = 8}));
      spaced.push_back(std::move(item));
    }
    return Align(
        {.alignment = Alignments::topCenter,
         .child = ConstrainedBox(
             {.constraints = BoxConstraints{.maxWidth = 760},
              .child = SingleChildScrollView(
                  {.key = ValueKey("intake-settings-list"),
                   .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 32)),
                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .children = std::move(spaced)})})})});
  }

  // The template's fields on, every other catalog field off; custom fields go.
  void chooseTrade(const std::string& id) {
    // The first template with this id is taken; an unknown id changes nothing. Headline, welcome
    // and the two switches stay as they are, and nothing is stored before save().
    for (const auto& t : PortalIntakeFieldCatalog::tradeTemplates()) {
      if (t.id != id) continue;
      setState([&] {
        trade_ = id;
        fields_ = PortalIntakeFieldCatalog::mergeWithCatalog(t.build());
      });
      return;
    }
  }

  // Needs a mounted state for context(), so callers test mounted() first. The result is not
  // awaited, so save() goes on while the bar is still on screen.
  void notice(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  Task<> load() {
    std::optional<PortalIntakeConfig> config;
    try {
      config = co_await PortalIntakeService::instance().getCurrentOrgSettings();
    } catch (...) {
      // C++ allows no co_await inside a handler, so the failure becomes text and is put on screen
      // here without another wait.
      const std::string failure = failureText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] {
      // With no stored settings the defaults stay: both switches off, both texts empty and the
      // catalog's own fields.
      if (config) {
        enabled_ = config->enabled;
        roadside_ = config->roadsideEnabled;
        headline_->setText(config->headline.value_or(""));
        welcome_->setText(config->welcome.value_or(""));
        fields_ = config->fields;
      }
      loading_ = false;
    });
  }

  Task<> save() {
    // Covers a second tap that arrives before the disabled button is drawn.
    if (saving_) co_return;
    setState([&] { saving_ = true; });
    try {
      // All settings go in one call, so switches, texts and fields are stored from the same
      // moment. The texts are trimmed on the way out only: "  Tell us about your vehicle " is sent
      // without its outer spaces, while the text box keeps them.
      co_await PortalIntakeService::instance().updateSettings(
          enabled_, fields_, trimText(headline_->text()), roadside_, trimText(welcome_->text()));
      if (mounted()) notice("Client portal intake saved.");
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      if (mounted()) notice(failure);
    }
    // Reached after success and failure alike, so the button comes back either way and the edits
    // stay on screen for another try.
    if (mounted()) setState([&] { saving_ = false; });
  }

  bool loading_ = true, saving_ = false, enabled_ = false, roadside_ = false;
  // Set by a failed load and not cleared again. While it is set the form and its Save button are
  // not drawn, so the defaults can't be written over settings that were never read.
  std::optional<std::string> loadError_;
  // The last trade chosen on this visit; never saved.
  std::optional<std::string> trade_;
  std::shared_ptr<TextEditingController> headline_, welcome_;
  // The working copy that the tiles draw, in list order; a switch changes it at once, the backend
  // only on save().
  std::vector<PortalIntakeField> fields_;
};

}  // namespace

PortalIntakeSettingsScreen::PortalIntakeSettingsScreen(ui::Key key)
    : StatefulWidget(std::move(key)) {}

std::shared_ptr<ui::StateBase> PortalIntakeSettingsScreen::createState() const {
  return std::make_shared<PortalIntakeSettingsState>();
}

}  // namespace app
