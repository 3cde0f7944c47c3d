/*
 * Lets an organization edit the settings of its public quote page. Opening the screen starts a
 * load through the service, and build then shows progress, a failure with a retry, or the form.
 * Edits stay in the state's members and text controllers until Save sends them together, after
 * which the stored values are read back into the same places. Loading and saving share one routine
 * that copies a configuration into the fields, and both follow it with a setState so the page
 * redraws. Copy and preview work from the slug as typed, whether or not it was saved.
 */
#include <limits>

#include "app/portal/quote_portal_settings_screen.h"

#include "app/config/app_config.h"
#include "app/portal/quote_page_parts.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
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

namespace app {
namespace {

using namespace ui;

constexpr const char* kExplanation =
    "Public request-a-quote form at /quote/your-slug. Customers do not log in. The form asks how "
    "many machines so engineering can reply with a per-machine price and an accurate request "
    "total. This is not the client intake portal (a per-customer /portal/… link) and not Baltrune "
    "Show.";
const IconData kCopy{0xe14d};

class QuotePortalSettingsState : public State<QuotePortalSettingsScreen> {
 public:
  void initState() override {
    // A service handed to the widget wins; without one the shared instance is used.
    service_ = widget().service ? widget().service : &QuotePortalService::instance();
    slug_ = TextEditingController::create("");
    headline_ = TextEditingController::create("");
    welcome_ = TextEditingController::create("");
    // Started last, because show() writes into the three controllers when the settings arrive.
    _load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    Widget body;
    // loading_ is tested before the error, so the form is built only after a load has finished
    // without failing.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (loadError_) {
      // Retry runs the same _load as the first opening, which clears this error and brings the
      // progress view back.
      body = quoteLoadFailure(*loadError_, "quote-settings-retry", [this] { _load(); });
    } else {
      body = form(context);
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Quote website",
                          .leading = IconButton({.key = ValueKey("quote-settings-back"),
                                                 .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body)});
  }

 private:
  // Builds the page from the draft values. The input handlers change only those members, so
  // nothing reaches the service before _save.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Recomputed on every build, and the slug field calls setState with an empty change just to
    // cause that build. Typing " myshop " gives "myshop", which updates the link under the field
    // and decides whether the preview button exists.
    const std::string typed = trimText(slug_->text());
    std::vector<DropdownMenuItem<std::string>> modes;
    // The value is what mode_ holds and _save sends; the label is only displayed.
    for (const auto& m : quotePortalModes()) modes.push_back({m.value, Text(m.label)});
    std::vector<Widget> children{
        Text(kExplanation, {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        SwitchListTile({.key = ValueKey("quote-settings-enabled"),
                        .value = enabled_,
                        .onChanged = [this](bool on) { setState([&] { enabled_ = on; }); },
                        .title = Text("Enable quote website")}),
        DropdownButton<std::string>({.key = ValueKey("quote-settings-mode"),
                                     .value = mode_,
                                     .items = std::move(modes),
                                     .onChanged =
                                         [this](std::optional<std::string> m) {
                                           // A change that carries no value leaves the current
                                           // mode in place.
                                           if (m) setState([&] { mode_ = *m; });
                                         },
                                     .decoration = {.labelText = "Portal mode"},
                                     .isExpanded = true}),
        TextField({.key = ValueKey("quote-settings-slug"),
                   .controller = slug_,
                   .decoration = {.labelText = "URL slug",
                                  .hintText = "myshop",
                                  .helperText = typed.empty()
                                                    ? "Save, then copy the full " +
                                                          AppConfig::shareableOriginFor("") +
                                                          "/quote/… link."
                                                    : QuotePortalService::quoteUrlForSlug(typed),
                                  .prefixText = "/quote/",
                                  .suffixIcon = IconButton({.key = ValueKey("quote-settings-copy"),
                                                            .onPressed = [this] { _copy(); },
                                                            .tooltip = "Copy link",
                                                            .child = Icon(kCopy)})},
                   .onChanged = [this](const std::string&) { setState([] {}); }})};
    // Without a slug there is no page to open. The handler reads and trims the controller again
    // when pressed instead of keeping this build's copy.
    if (!typed.empty()) {
      children.push_back(
          Align({.alignment = Alignments::centerLeft,
                 .child = OutlinedButton({.key = ValueKey("quote-settings-preview"),
                                          .onPressed =
                                              [this] {
                                                (void)Router::of(this->context())
                                                    .push(QuotePortalService::quotePathForSlug(
                                                        trimText(slug_->text())));
                                              },
                                          .child = Text("Preview quote page")})}));
    }
    // This field and the welcome field need no change handler: nothing else on the page depends on
    // their text, and _save reads the controllers directly.
    children.push_back(TextField({.key = ValueKey("quote-settings-headline"),
                                  .controller = headline_,
                                  .decoration = {.labelText = "Headline"}}));
    children.push_back(TextField({.key = ValueKey("quote-settings-welcome"),
                                  .controller = welcome_,
                                  .decoration = {.labelText = "Welcome message"},
                                  .maxLines = 3}));
    // While saving_ is set the button gets an empty handler, so a second press cannot start an
    // overlapping save.
    children.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child =
             FilledButton({.key = ValueKey("quote-settings-save"),
                           .onPressed = saving_ ? std::function<void()>() : [this] { _save(); },
                           .child = Text(saving_ ? "Saving…" : "Save")})}));
    children.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = TextButton(
             {.key = ValueKey("quote-settings-requests"),
              .onPressed = [this] { (void)Router::of(this->context()).push("/quote-requests"); },
              .child = Text("View inbound quote requests")})}));
    return quoteFormPage(context, 720, std::move(children));
  }

  void notice(const std::string& text) { showQuoteNotice(context(), text); }

  // Serves both the first opening and the retry. Dropping the old error here lets build show
  // progress and then whatever this attempt yields.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Declared outside the try block because it is used after it; an empty value is a valid answer
    // and means no settings are stored yet.
    std::optional<QuotePortalConfig> config;
    try {
      config = co_await service_->getCurrentOrgSettings();
    } catch (...) {
      // The text is taken inside the handler, where the current exception is still available, and
      // kept as a string for later builds.
      const std::string failure = failureText(std::current_exception());
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
      co_return;
    }
    // The fields are filled before loading_ drops, so the first build of the form already has the
    // stored values.
    show(config);
    setState([&] { loading_ = false; });
  }

  // Sends the whole draft at once, then shows what was stored. The outcome is reported as a
  // notice, so the form stays on screen throughout.
  Task<> _save() {
    setState([&] { saving_ = true; });
    try {
      co_await service_->updateSettings(enabled_, slug_->text(), mode_, headline_->text(),
                                        welcome_->text());
      // Reading back replaces the draft with the service's version, so any change it made to a
      // value becomes visible. The success notice waits for this read too.
      co_await _reload();
      notice("Quote portal saved.");
    } catch (...) {
      notice(failureText(std::current_exception()));
    }
    // Reached after success and failure alike, since the handler above catches everything. It also
    // triggers the redraw that show() does not ask for itself.
    setState([&] { saving_ = false; });
  }

  // After a save: the stored values again, without the progress view.
  base::Future<void> _reload() { show(co_await service_->getCurrentOrgSettings()); }

  // The stored settings, or the defaults when there are none.
  void show(const std::optional<QuotePortalConfig>& config) {
    // Does not call setState; both callers do so afterwards. No configuration counts as switched
    // off.
    enabled_ = config && config->enabled;
    mode_ = config ? config->mode : "customer";
    slug_->setText(config ? config->slug : "");
    // Headline and welcome may be absent even in a stored configuration, and then appear as empty
    // fields.
    headline_->setText(config ? config->headline.value_or("") : "");
    welcome_->setText(config ? config->welcome.value_or("") : "");
  }

  Task<> _copy() {
    const std::string typed = trimText(slug_->text());
    // An empty or blank slug has no link, so the clipboard is left alone and no notice appears.
    if (typed.empty()) co_return;
    const std::string link = QuotePortalService::quoteUrlForSlug(typed);
    co_await Clipboard::setText(link);
    notice("Copied " + link);
  }

  // Set once in initState and not owned: nothing here deletes it.
  QuotePortalService* service_ = nullptr;
  // loading_ starts true so that a build before the settings arrive shows progress instead of
  // default values.
  bool loading_ = true, saving_ = false, enabled_ = false;
  // Holds a value only when the latest finished load failed.
  std::optional<std::string> loadError_;
  // The same default that show() uses when nothing is stored.
  std::string mode_ = "customer";
  std::shared_ptr<TextEditingController> slug_, headline_, welcome_;
};

}  // namespace

// A null service is accepted; initState replaces it with the shared instance.
QuotePortalSettingsScreen::QuotePortalSettingsScreen(QuotePortalService* service, ui::Key key)
    : StatefulWidget(std::move(key)), service(service) {}

std::shared_ptr<ui::StateBase> QuotePortalSettingsScreen::createState() const {
  return std::make_shared<QuotePortalSettingsState>();
}

}  // namespace app
