/*
 * Shows a form for the address and key of a self-hosted backend and drives the switch to it. A
 * save runs in stages: validate both fields, probe the endpoint, ask the user if the probe reports
 * a problem, store the settings, then replace the client. `saving_` spans all stages after
 * validation and blocks a second save, and each way out clears it again. The outcome goes into
 * `status_` and `isError_`, which `build()` turns into a coloured box. Reset skips validation and
 * probe, and reads the default back from the settings service.
 */
#include "app/backend/supabase/supabase_config_screen.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/config/app_config.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Cuts white space at both ends only. For " ab " the first kept index is 1 and the last is 2, so
// the length is 2 - 1 + 1 = 2. Blank text returns early, because `b` would then be no valid start
// for `substr`.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

// An `exception_ptr` can only be inspected by throwing it again, so the text is picked in the
// handlers. A thrown object that is no `std::exception` has no message to show and gets the fixed
// text.
std::string errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// Takes the style by value, so the theme's own style is left unchanged.
ui::TextStyle withColor(ui::TextStyle style, ui::Color color) {
  style.color = color;
  return style;
}

// Not owned by the screen: once saving has started it finishes, also when the screen is left.
base::Future<void> saveAndReconnect(std::string url, std::string key) {
  // The settings are stored first. If that throws, `reinitialize()` is not reached and the client
  // in force keeps serving.
  co_await SupabaseConfigService::instance().saveConfig(url, key);
  SupaLoom::reinitialize(key, url);
}

// The stored entries must be gone before `initialize()` runs, because it loads the settings again
// and would otherwise pick up the custom endpoint. Unlike the save path, this one also tries to
// restore a session kept for the default endpoint.
base::Future<void> resetAndReconnect() {
  co_await SupabaseConfigService::instance().resetToDefault();
  co_await SupaLoom::initialize();
}

class SupabaseConfigScreenState : public State<SupabaseConfigScreen> {
 public:
  void initState() override {
    auto& config = SupabaseConfigService::instance();
    url_ = TextEditingController::create();
    key_ = TextEditingController::create();
    url_->setText(config.url().value_or(SupabaseConfigService::defaultUrl()));
    // The key is filled in only for a custom endpoint. With the default one in force the field
    // stays blank, so the built-in key is not put on screen.
    if (config.isCustomConfig()) key_->setText(config.anonKey().value_or(""));
  }

  Widget build(BuildContext& context) override {
    const auto& theme = Theme::of(context);
    const auto& strings = AppLocalizations::of(context);
    std::vector<Widget> children = {
        BetaLabeledTitle("Self-Hosted Supabase", theme.textTheme.headlineSmall, true),
        UntestedBetaBanner(strings.selfHostBetaHint()),
        Text(std::string("Running your own backend means your own backups, upgrades and support "
                         "path; our support (") +
                 AppConfig::supportEmail() +
                 ") sets it up together with you. Credentials you enter here are encrypted and "
                 "stored locally on this device.",
             {.style = withColor(theme.textTheme.bodyMedium, Colors::black54)}),
        OutlinedButton({.onPressed = [this] { showInstructions(); },
                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                      .spacing = 8,
                                      .children = {Icon(Icons::terminal),
                                                   Text("Install script instructions")}})}),
        TextField({.controller = url_,
                   .decoration = {.labelText = "Supabase URL",
                                  .hintText = "https://your-project.supabase.co",
                                  .helperText = "http://127.0.0.1:54321 (local development stack) "
                                                "is allowed",
                                  .errorText = urlError_,
                                  .borderRadius = BorderRadius::circular(12)}}),
        TextField(
            {.controller = key_,
             .decoration = {.labelText = "Anon Key",
                            .errorText = keyError_,
                            .suffixIcon = IconButton({
                                .onPressed = [this] { setState([&] { hidden_ = !hidden_; }); },
                                .child = Icon(hidden_ ? Icons::visibility : Icons::visibility_off),
                            }),
                            .borderRadius = BorderRadius::circular(12)},
             .obscureText = hidden_}),
    };
    // No box is drawn until there is an outcome to report; `isError_` chooses between the red and
    // the green pair of colours.
    if (status_) {
      children.push_back(Container({
          .padding = EdgeInsets::all(12),
          .decoration = BoxDecoration{.color = isError_ ? Color(0xffffebee) : Color(0xffe8f5e9),
                                      .borderRadius = BorderRadius::circular(8)},
          .child = Text(*status_,
                        {.style = withColor(theme.textTheme.bodyMedium,
                                            isError_ ? Color(0xffc62828) : Color(0xff1b5e20))}),
      }));
    }
    // While a save runs the button gets an empty handler and another label. `save()` tests
    // `saving_` as well, which covers a call that arrives before the rebuild.
    children.push_back(FilledButton({
        .onPressed = saving_ ? std::function<void()>() : [this] { (void)save(); },
        .child = Text(saving_ ? "Saving..." : "Save & Connect"),
    }));
    children.push_back(OutlinedButton({.onPressed = [this] { (void)reset(); },
                                       .child = Text("Reset to Cloud Default")}));
    return Scaffold({
        .appBar = AppBar({
            .leading =
                IconButton({.onPressed = [this] { goBack(); }, .child = Icon(Icons::arrow_back)}),
            .title = BetaLabeledTitle("Supabase Configuration", std::nullopt, true),
        }),
        .body = SingleChildScrollView({
            .padding = EdgeInsets::all(24),
            .child = Center(ConstrainedBox({
                .constraints = {.maxWidth = 600},
                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .spacing = 16,
                                 .children = std::move(children)}),
            })),
        }),
    });
  }

 private:
  void goBack() {
    // The screen may be shown with or without a router above it; without one the plain navigator
    // closes it.
    if (auto* router = Router::maybeOf(context())) {
      router->safePop();
    } else {
      Navigator::pop(context());
    }
  }

  void showInstructions() {
    // The dialog only informs, so its answer is not waited for.
    base::unawaited(showDialog<bool>(
        context(), {.builder = [](BuildContext& dialog) {
          return AlertDialog({
              .title = Text("Self-host install"),
              .content = Text(
                  "On your server or Mac:\n\n  chmod +x scripts/self-host/install.sh\n  "
                  "./scripts/self-host/install.sh\n\nPaste the printed URL and the whole anon key "
                  "below. Every device that uses the server needs this done to it — the address "
                  "is kept on the device, not on your account."),
              .actions = {TextButton(
                  {.onPressed = [&dialog] { Navigator::pop(dialog); }, .child = Text("OK")})},
          });
        }}));
  }

  // Checks both fields before returning, so a blank address and a blank key are reported together.
  // Both error fields are written each time, which also clears a message left from an earlier
  // attempt once that field is right.
  bool validate() {
    const auto urlError = SupabaseConfigService::validateInstanceUrl(url_->text());
    const std::optional<std::string> keyError =
        trim(key_->text()).empty() ? std::optional<std::string>("Anon key is required")
                                   : std::nullopt;
    setState([&] {
      urlError_ = urlError;
      keyError_ = keyError;
    });
    return !urlError && !keyError;
  }

  // Yes, no, or nothing when the dialog was closed another way.
  base::Future<std::optional<bool>> confirmUnanswered(const std::string& message) {
    // The two buttons pop the dialog with false or true, and that value becomes the result of the
    // future.
    return showDialog<bool>(
        context(), {.builder = [message](BuildContext& dialog) {
          return AlertDialog({
              .title = Text("That server did not answer"),
              .content =
                  Text(message + "\n\nIf you save it anyway and the address is wrong, this device "
                                 "will not be able to sign in until you come back here and correct "
                                 "it."),
              .actions = {TextButton({.onPressed = [&dialog] { Navigator::pop(dialog, false); },
                                      .child = Text("Go back and check")}),
                          FilledButton({.onPressed = [&dialog] { Navigator::pop(dialog, true); },
                                        .child = Text("Save anyway")})},
          });
        }});
  }

  Task<> save() {
    // `saving_` is tested first, so a repeated tap does not even run the validation again. It is
    // set before the first `co_await`, so there is no gap in which a second save could start.
    if (saving_ || !validate()) co_return;
    setState([&] {
      saving_ = true;
      status_.reset();
    });
    // Copied out of the fields here, so the endpoint that was probed is also the one that is
    // saved, even if the user types on meanwhile.
    const std::string url = trim(url_->text());
    const std::string key = trim(key_->text());
    // An empty `std::function` tests false, which selects the real health check; a test passes its
    // own function instead.
    const auto& probe = widget().probe;
    auto problem =
        co_await (probe ? probe(url, key) : SupabaseConfigService::probeInstance(url, key));
    if (problem) {
      // A dialog closed without an answer counts as no: the empty optional becomes false, and
      // nothing is stored.
      const bool saveAnyway = (co_await confirmUnanswered(*problem)).value_or(false);
      if (!saveAnyway) {
        // Leaves the fields as typed and repeats the probe's message in the status box, so the
        // user can correct the entry and try again.
        setState([&] {
          saving_ = false;
          status_ = *problem;
          isError_ = true;
        });
        co_return;
      }
    }
    // The failure is kept rather than handled in the `catch`, so success and failure meet in the
    // one `setState` below and `saving_` is cleared in both cases.
    std::exception_ptr failure;
    try {
      co_await saveAndReconnect(url, key);
    } catch (...) {
      failure = std::current_exception();
    }
    setState([&] {
      saving_ = false;
      isError_ = failure != nullptr;
      // A store that throws "keyring locked", for example, gives "Failed to save: keyring locked".
      status_ = failure ? "Failed to save: " + errorText(failure)
                        : std::string("Configuration saved. Reconnected to Supabase.");
    });
  }

  Task<> reset() {
    co_await resetAndReconnect();
    setState([&] {
      // Read after the reset has finished, when the service already holds the default address
      // again.
      url_->setText(
          SupabaseConfigService::instance().url().value_or(SupabaseConfigService::defaultUrl()));
      // Blank for the same reason as in `initState()`: the default key is not shown.
      key_->setText("");
      urlError_.reset();
      keyError_.reset();
      status_ = "Reset to default cloud instance.";
      isError_ = false;
    });
  }

  std::shared_ptr<TextEditingController> url_, key_;
  // An empty optional means the field has no error. Only `validate()` and `reset()` write these.
  std::optional<std::string> urlError_, keyError_;
  bool saving_ = false;
  bool hidden_ = true;
  std::optional<std::string> status_;
  // Has a meaning only while `status_` holds a text.
  bool isError_ = false;
};

}  // namespace

// The parameter hides the member of the same name, so `std::move(probe)` takes the parameter.
SupabaseConfigScreen::SupabaseConfigScreen(EndpointProbe probe) : probe(std::move(probe)) {}

std::shared_ptr<ui::StateBase> SupabaseConfigScreen::createState() const {
  return std::make_shared<SupabaseConfigScreenState>();
}

ui::Widget UntestedBetaBanner(std::optional<std::string> text) {
  using namespace ui;
  // The function has no context of its own; the `Builder` supplies one for the theme and the
  // translations. The text is captured by value because the callback runs after this function has
  // returned.
  return Builder({.builder = [text](BuildContext& context) {
    const auto& theme = Theme::of(context);
    return Container({
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = Color(0xfffff3e0),
                                    .border = Border::all({.color = Color(0xffffb74d)}),
                                    .borderRadius = BorderRadius::circular(8)},
        .child =
            Row({.spacing = 10,
                 .children = {BetaLabel(),
                              Expanded({.child = Text(
                                            text ? *text
                                                 : AppLocalizations::of(context).untestedBetaHint(),
                                            {.style = withColor(theme.textTheme.bodySmall,
                                                                Color(0xffe65100))})})}}),
    });
  }});
}

}  // namespace app
