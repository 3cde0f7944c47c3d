/*
 * Shows whether the organization's Stripe account is connected and ready for payments, and offers
 * buttons to start onboarding and to refresh the status. The state takes its set of services once,
 * loads the status, and then builds one of four views: spinner, notice for non-admins, load
 * failure with retry, or the content. Its coroutines keep their results in locals and check that
 * the screen is still mounted before they store them. Tests can replace the services for the whole
 * process, which must happen before the screen is created.
 */
#include "app/admin/stripe_connect_screen.h"

#include <exception>
#include <limits>
#include <utility>

#include "app/admin/money_settings_page.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

namespace {

using namespace ui;

const Color kStripeBrand{0xff635bff};

// The function's static holds the one replacement that setForTesting() writes and current() reads;
// it is created on first use and starts empty.
std::optional<StripeConnectScreenServices>& stripeTestServices() {
  static std::optional<StripeConnectScreenServices> services;
  return services;
}

// The icon's key carries the state as well, so "stripe-account" has an icon keyed
// "stripe-account-set" or "stripe-account-unset", and the state can be read without comparing
// colours.
Widget statusTile(const std::string& key, const std::string& label, bool done) {
  return Row({.key = ValueKey(key),
              .spacing = 10,
              .children = {Icon(done ? Icons::check_circle : Icons::radio_button_unchecked,
                                {.key = ValueKey(key + (done ? "-set" : "-unset")),
                                 .color = done ? Colors::green : Colors::grey}),
                           Text(label)}});
}

// loading_ covers the whole page, while busy_ just disables the two buttons and leaves the content
// in view.
class StripeConnectState : public State<StripeConnectScreen> {
 public:
  void initState() override {
    // Taken once, so a later setForTesting() does not affect a screen that is already open. It
    // must precede _load(), which uses it.
    services_ = StripeConnectScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      return Scaffold({.body = Center(CircularProgressIndicator()),
                       .backgroundColor = theme.primaryBackground()});
    }
    // Asked on each build once loading is over, and before the load error, so a non-admin sees the
    // notice even when the status could not be read.
    if (!services_.canManageOrganization()) {
      return Scaffold(
          {.appBar = BaltruneAppBar({.title = "Stripe Connect"}),
           .body = Center(Padding(
               {.padding = EdgeInsets::all(24),
                .child = Text("Only organization admins can connect Stripe for online payments.",
                              {.key = ValueKey("stripe-admins-only"),
                               .textAlign = TextAlign::center})})),
           .backgroundColor = theme.primaryBackground()});
    }
    // A load error takes the place of the whole content, including a status or message kept from
    // before.
    Widget body = loadError_ ? BaltruneLoadFailure("Could not load the Stripe account status.",
                                                   *loadError_, [this] { _retry(); },
                                                   "stripe-retry")
                             : content(context);
    return moneySettingsPage(context, "Stripe Connect", "stripe-back", body);
  }

 private:
  // Reads the status and stores either it or the failure text. It does not raise loading_ itself:
  // that flag is true at the start and set by _retry(), whereas _refresh() calls this with the
  // content still showing.
  Task<> _load() {
    std::optional<StripeConnectStatus> status;
    std::optional<std::string> failure;
    try {
      status = co_await services_.getStatus();
      // With an account id, the status is refreshed and then read a second time to pick up what
      // changed. Without one, or with an empty one, the first answer stands.
      if (status->accountId && !status->accountId->empty()) {
        (void)co_await services_.refreshAccountStatus();
        status = co_await services_.getStatus();
      }
    } catch (...) {
      // Turned into text while the exception is still being handled, since current_exception() is
      // null afterwards.
      failure = failureText(std::current_exception());
    }
    // The screen may have been closed during the waits, and its state must not be set then.
    if (!mounted()) co_return;
    setState([&] {
      if (failure) {
        // status_ keeps its last good value; the error alone decides what build() shows.
        loadError_ = failure;
      } else {
        loadError_.reset();
        status_ = status;
      }
      loading_ = false;
    });
  }

  void _retry() {
    // The old error stays stored but is hidden by the spinner; _load() clears it on success or
    // replaces it.
    setState([&] { loading_ = true; });
    _load();
  }

  // Starts onboarding with both buttons disabled, which prevents a second start while the first is
  // pending. The previous message goes at once, so it cannot be taken for the new result.
  Task<> _connect() {
    setState([&] {
      busy_ = true;
      message_.reset();
    });
    auto result = co_await services_.startOnboarding();
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      // Without a text from the service, the message stays empty and no line is shown.
      message_ = std::move(result);
    });
  }

  // Refreshes, then reloads so that the tiles match. busy_ stays set over both steps, and the
  // buttons come back together with the message.
  Task<> _refresh() {
    setState([&] {
      busy_ = true;
      message_.reset();
    });
    auto result = co_await services_.refreshAccountStatus();
    co_await _load();
    // Needed again although _load() checks too: its early return ends that coroutine, not this
    // one.
    if (!mounted()) co_return;
    setState([&] {
      busy_ = false;
      // A text from the service takes precedence; without one, the refresh is reported as done.
      message_ = result.value_or("Stripe status updated.");
    });
  }

  Widget content(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Falls back to a default status, so the page can be built before one has been stored.
    const StripeConnectStatus status = status_.value_or(StripeConnectStatus{});
    const bool ready = status.isReady();
    std::vector<Widget> children;
    children.push_back(Row({.spacing = 10,
                            .children = {Icon(Icons::payment, {.size = 32, .color = theme.primary()}),
                                         Text("Accept Online Payments",
                                              {.style = theme.titleLarge().merge(
                                                   {.fontWeight = 700})})}}));
    children.push_back(Text(
        "Connect your Stripe account so clients can pay invoices directly from the app. "
        "Payments go to your Stripe account — Baltrune does not hold funds.",
        {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    // An empty id counts as not connected, the same test as in _load().
    children.push_back(statusTile("stripe-account", "Account connected",
                                  status.accountId && !status.accountId->empty()));
    children.push_back(statusTile("stripe-charges", "Charges enabled", status.chargesEnabled));
    children.push_back(
        statusTile("stripe-onboarding", "Onboarding complete", status.onboardingComplete));
    if (ready) {
      children.push_back(Text("Ready — invoice detail screens show Pay Online (Stripe).",
                              {.key = ValueKey("stripe-ready"),
                               .style = theme.bodyMedium().merge({.color = Colors::green})}));
    }
    // An empty callback is what disables a button, so both buttons follow busy_ through this one
    // helper.
    const auto unlessBusy = [this](std::function<void()> action) {
      return busy_ ? std::function<void()>() : std::move(action);
    };
    children.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton(
             {.key = ValueKey("stripe-connect"),
              .onPressed = unlessBusy([this] { _connect(); }),
              .style = {.backgroundColor = [](const WidgetStates& s) -> std::optional<Color> {
                          // No colour of its own when disabled, so the brand colour does not make
                          // the button look usable.
                          if (s.disabled) return std::nullopt;
                          return kStripeBrand;
                        },
                        .foregroundColor = [](const WidgetStates& s) -> std::optional<Color> {
                          if (s.disabled) return std::nullopt;
                          return Colors::white;
                        }},
              .child = Text(busy_   ? "Opening Stripe..."
                            : ready ? "Update Stripe Account"
                                    : "Connect with Stripe")})}));
    children.push_back(SizedBox({.width = std::numeric_limits<double>::infinity(),
                                 .child = OutlinedButton({.key = ValueKey("stripe-refresh"),
                                                          .onPressed = unlessBusy([this] { _refresh(); }),
                                                          .child = Text("Refresh Status")})}));
    if (message_) {
      // The colour is chosen by the wording: a text containing "updated", such as the default from
      // _refresh(), is green, and other texts get the error colour. Rewording that default can
      // therefore change its colour.
      const bool good = message_->find("updated") != std::string::npos;
      children.push_back(Text(*message_, {.key = ValueKey("stripe-message"),
                                          .style = theme.bodyMedium().merge(
                                              {.color = good ? Colors::green : theme.error()})}));
    }
    children.push_back(Text("Requires Supabase Edge Functions — see supabase/functions/README.md",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    // Scrolls on small screens and keeps the column at 640 or less, centred, on wide ones.
    return SingleChildScrollView(
        {.key = ValueKey("stripe-content"),
         .padding = EdgeInsets::all(16),
         .child = Center(ConstrainedBox(
             {.constraints = BoxConstraints{.maxWidth = 640},
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .spacing = 14,
                               .children = std::move(children)})}))});
  }

  StripeConnectScreenServices services_;
  // Empty until a load succeeds, then the last status read.
  std::optional<StripeConnectStatus> status_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> message_;
  // Set while the latest finished load is a failure; its presence selects the failure view.
  std::optional<std::string> loadError_;
};

}  // namespace

// The lambdas look up the service instances when called, so building this set does not touch them.
StripeConnectScreenServices StripeConnectScreenServices::app() {
  return {.canManageOrganization = [] { return AuthService::instance().canManageOrganization(); },
          .getStatus = [] { return StripeConnectService::instance().getStatus(); },
          .refreshAccountStatus =
              [] { return StripeConnectService::instance().refreshAccountStatus(); },
          .startOnboarding = [] { return StripeConnectService::instance().startOnboarding(); }};
}

// Returns a copy of the replacement if one is set, so the caller's set is independent of later
// changes.
StripeConnectScreenServices StripeConnectScreenServices::current() {
  return stripeTestServices() ? *stripeTestServices() : app();
}

void StripeConnectScreenServices::setForTesting(
    std::optional<StripeConnectScreenServices> services) {
  // Passing no value brings the app's own services back for screens created afterwards.
  stripeTestServices() = std::move(services);
}

StripeConnectScreen::StripeConnectScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> StripeConnectScreen::createState() const {
  return std::make_shared<StripeConnectState>();
}

}  // namespace app
