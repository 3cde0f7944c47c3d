#include "app/admin/settings/vin_history_config_screen.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/clients/vin_history_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

const IconData kInfo{0xe88e}, kOpenInNew{0xe89e};

constexpr VinHistoryProvider kProviders[] = {
    VinHistoryProvider::none, VinHistoryProvider::carfax, VinHistoryProvider::autocheck,
    VinHistoryProvider::nmvtis, VinHistoryProvider::custom};

class VinHistoryConfigState : public State<VinHistoryConfigScreen> {
 public:
  void initState() override { load(); }
  void dispose() override {
    url_.reset();
    key_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const bool idle = !loading_ && !saving_;
    Widget saveLabel = saving_ ? SizedBox({.width = 18,
                                           .height = 18,
                                           .child = CircularProgressIndicator({.strokeWidth = 2})})
                               : Text("Save");
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "VIN history & ownership",
              .actions = {TextButton({.key = ValueKey("vin-save"),
                                      .onPressed = idle ? std::function<void()>([this] { save(); })
                                                        : std::function<void()>(),
                                      .child = std::move(saveLabel)})},
              .leading = baltruneAppBarLeading(context, true)}),
         .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("vin-loading")}))
                          : form(context, theme),
         .backgroundColor = theme.primaryBackground()});
  }

 private:
  bool active() const { return config_.provider != VinHistoryProvider::none; }
  // The choice shows CARFAX for settings switched on without a provider.
  VinHistoryProvider shownProvider() const {
    return !active() && config_.enabled ? VinHistoryProvider::carfax : config_.provider;
  }

  Widget form(BuildContext& context, const WexloomTheme& theme) {
    TextStyle muted = theme.bodySmall();
    muted.color = theme.secondaryText();
    std::vector<Widget> items;
    items.push_back(Container(
        {.padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all(BorderSide{.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Row(
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 10,
              .children = {
                  Icon(kInfo, {.size = 20, .color = theme.primary()}),
                  Expanded({.child = Text("Baltrune always includes free VIN decode (year / make / "
                                          "model) from NHTSA. Paid history and ownership reports "
                                          "are optional \u2014 connect your own CARFAX, AutoCheck, "
                                          "NMVTIS, or custom account. Baltrune does not charge for "
                                          "these; you pay the provider directly.",
                                          {.style = theme.bodyMedium()})})}})}));
    items.push_back(SwitchListTile(
        {.key = ValueKey("vin-enabled"),
         .value = config_.enabled && active(),
         .onChanged = [this](bool on) { setEnabled(on); },
         .title = Text("Enable paid VIN / ownership check"),
         .subtitle = Text("Shows a button on Add Vehicle after free Look up", {.style = muted})}));
    items.push_back(Text("Provider", {.style = theme.labelLarge()}));
    std::vector<DropdownMenuItem<VinHistoryProvider>> providers;
    for (VinHistoryProvider p : kProviders)
      providers.push_back({p, Text(std::string(vinHistoryProviderLabel(p)))});
    items.push_back(
        DropdownButton<VinHistoryProvider>({.key = ValueKey("vin-provider"),
                                            .value = shownProvider(),
                                            .items = std::move(providers),
                                            .onChanged =
                                                [this](std::optional<VinHistoryProvider> p) {
                                                  if (p) chooseProvider(*p);
                                                },
                                            .decoration = {.isDense = true},
                                            .isExpanded = true}));
    if (active()) {
      items.push_back(
          Text(std::string(vinHistoryProviderDescription(config_.provider)), {.style = muted}));
      if (auto signup = vinHistoryProviderSignupUrl(config_.provider)) {
        items.push_back(Align(
            {.alignment = Alignments::centerLeft,
             .child = TextButton(
                 {.key = ValueKey("vin-signup"),
                  .onPressed = [url = *signup] { base::unawaited(launch(url)); },
                  .child =
                      Row({.mainAxisSize = MainAxisSize::min,
                           .spacing = 6,
                           .children = {Icon(kOpenInNew, {.size = 18}),
                                        Text("Open " + config_.providerLabel() + " signup")}})})}));
      }
    }
    items.push_back(TextField(
        {.key = ValueKey("vin-template"),
         .controller = url_,
         .decoration = {.labelText = "Report URL template",
                        .hintText = "https://\u2026?vin={vin}",
                        .helperText = "Must include {vin}. Baltrune opens this in the browser "
                                      "with the vehicle\u2019s VIN filled in."},
         .enabled = active(),
         .maxLines = 3,
         .minLines = 1}));
    items.push_back(keyField());
    items.push_back(SwitchListTile(
        {.key = ValueKey("vin-show-on-forms"),
         .value = config_.showOnVehicleForms,
         .onChanged = active() ? std::function<void(bool)>([this](bool on) {
           setState([&] { config_ = config_.copyWith({.showOnVehicleForms = on}); });
         })
                               : std::function<void(bool)>(),
         .title = Text("Show on vehicle forms"),
         .subtitle = Text("Add Vehicle / Edit Vehicle get a \u201cCheck ownership / history\u201d "
                          "button",
                          {.style = muted})}));
    items.push_back(SwitchListTile(
        {.key = ValueKey("vin-prompt-on-add"),
         .value = config_.promptOnAdd,
         .onChanged = active() ? std::function<void(bool)>([this](bool on) {
           setState([&] { config_ = config_.copyWith({.promptOnAdd = on}); });
         })
                               : std::function<void(bool)>(),
         .title = Text("Remind after adding a vehicle"),
         .subtitle = Text("Offer to open the paid report right after Save", {.style = muted})}));
    items.push_back(FilledButton(
        {.key = ValueKey("vin-save-settings"),
         .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { save(); }),
         .child = Text("Save settings")}));
    return ListView({.key = ValueKey("vin-form"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 32)),
                     .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .spacing = 14,
                                          .children = std::move(items)})}});
  }

  // The stored key is never shown: the field takes a new one, and says whether one is kept.
  Widget keyField() {
    std::string hint = "For a future in-app API connection";
    if (removeKey_)
      hint = "The stored key is removed when you save";
    else if (config_.hasApiKey)
      hint = "A key is stored \u2014 leave blank to keep it";
    std::vector<Widget> column{TextField(
        {.key = ValueKey("vin-key"),
         .controller = key_,
         .decoration = {.labelText = "API key (optional)",
                        .hintText = std::move(hint),
                        .helperText = "Stored on your organization. Link-out mode does not send "
                                      "this key yet \u2014 use it when you connect an API later."},
         .obscureText = true,
         .enabled = active()})};
    if (config_.hasApiKey) {
      column.push_back(
          Align({.alignment = Alignments::centerLeft,
                 .child = TextButton({.key = ValueKey("vin-remove-key"),
                                      .onPressed = active() ? std::function<void()>([this] {
                                        key_->clear();
                                        setState([&] { removeKey_ = !removeKey_; });
                                      })
                                                            : std::function<void()>(),
                                      .child = Text(removeKey_ ? "Keep key" : "Remove key")})}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 4,
                   .children = std::move(column)});
  }

  // A blank template takes the provider's sample; one already typed is never replaced.
  void fillBlankTemplate(VinHistoryProvider p) {
    if (!trimText(url_->text()).empty()) return;
    if (auto sample = vinHistoryProviderSampleTemplate(p)) url_->setText(*sample);
  }

  void setEnabled(bool on) {
    if (on && !active()) {
      fillBlankTemplate(VinHistoryProvider::carfax);
      setState([&] {
        config_ = config_.copyWith({.provider = VinHistoryProvider::carfax, .enabled = true});
      });
      return;
    }
    setState([&] { config_ = config_.copyWith({.enabled = on}); });
  }

  void chooseProvider(VinHistoryProvider p) {
    setState([&] {
      config_ = config_.copyWith({.provider = p, .enabled = p != VinHistoryProvider::none});
    });
    fillBlankTemplate(p);
  }

  // A browser that does not open leaves the screen as it is.
  static base::Future<void> launch(std::string url) {
    try {
      co_await plugins::launchUrl(std::move(url));
    } catch (const std::exception&) {
    }
  }

  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  Task<> load() {
    VinHistoryConfig stored = co_await VinHistoryService::instance().getConfig(true);
    url_->setText(stored.reportUrlTemplate);
    key_->clear();
    setState([&] {
      config_ = std::move(stored);
      removeKey_ = false;
      loading_ = false;
    });
  }

  Task<> save() {
    const bool enabled = config_.enabled && active();
    const std::string templ = trimText(url_->text());
    if (enabled) {
      if (templ.empty()) {
        snack("Paste a report URL that includes {vin}.");
        co_return;
      }
      if (templ.find("{vin}") == std::string::npos) {
        snack("URL must include {vin} so Baltrune can insert the VIN.");
        co_return;
      }
    }
    setState([&] { saving_ = true; });
    const VinHistoryConfig wanted = config_.copyWith(
        {.enabled = enabled, .reportUrlTemplate = templ, .apiKey = trimText(key_->text())});
    std::optional<std::string> error;
    try {
      co_await VinHistoryService::instance().saveConfig(wanted, removeKey_);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (error) {
      setState([&] { saving_ = false; });
      snack("Could not save: " + *error);
      co_return;
    }
    // The service keeps what the backend stored: the settings with only whether a key is kept.
    VinHistoryConfig stored = co_await VinHistoryService::instance().getConfig();
    key_->clear();
    setState([&] {
      config_ = std::move(stored);
      removeKey_ = false;
      saving_ = false;
    });
    snack("VIN history settings saved.");
  }

  bool loading_ = true;
  bool saving_ = false;
  VinHistoryConfig config_;
  // The stored key goes with the next save.
  bool removeKey_ = false;
  std::shared_ptr<TextEditingController> url_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> key_ = TextEditingController::create();
};

}  // namespace

std::shared_ptr<StateBase> VinHistoryConfigScreen::createState() const {
  return std::make_shared<VinHistoryConfigState>();
}

}  // namespace app
