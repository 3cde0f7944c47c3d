/*
 * Draws the financing settings as a column of provider cards that each check, save and report on
 * their own. The screen's state takes one set of services when it starts and hands a copy to each
 * card, so a replacement has to be set before the screen opens. A card asks whether its provider
 * is configured, shows a spinner until the answer comes, and opens into a credentials form when
 * its header is tapped. Its flags and text controllers belong to that card alone, so one waiting
 * save leaves the other cards usable. Work that resumes after a wait checks that the card is still
 * mounted before touching it.
 */
#include "app/finance/financing_config_screen.h"

#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

namespace {

using namespace ui;

const IconData kArrowUp{0xe316};

// Holds the replacement services shared by current() and setForTesting(). An empty optional means
// the app's own services are used. The static lives inside the function, so it is built on first
// use and does not depend on the order in which other globals start.
std::optional<FinancingConfigServices>& testServices() {
  static std::optional<FinancingConfigServices> services;
  return services;
}

// The context must sit below a ScaffoldMessenger. The value returned by showSnackBar is dropped
// because nothing here closes a message early.
void snack(BuildContext& context, const std::string& text) {
  (void)ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)}));
}

struct ProviderCardProps {
  Key key;
  FinancingProvider provider;
  FinancingConfigServices services;
};

class ProviderCard : public StatefulWidget {
 public:
  // The base class is initialised before the member, so the key is read from p before p is moved
  // away.
  explicit ProviderCard(ProviderCardProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  ProviderCardProps props;
};

// Moves through three header states: checking, then either connected or an arrow that follows the
// open flag. A successful save leads to connected as well, without a second check.
class ProviderCardState : public State<ProviderCard> {
 public:
  // The check is started and not awaited, so building the card does not wait for the backend.
  void initState() override { _check(); }

  void dispose() override {
    // A save still waiting at this point does not read the controllers again: _save takes both
    // texts before it suspends and returns after the wait once the card is unmounted.
    apiKey_.reset();
    merchantId_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const FinancingProviderInfo& info = financingProviderInfo(widget().props.provider);
    // The stem of the widget keys in this card. For Affirm it is "financing-affirm", which gives
    // "financing-affirm-header", "financing-affirm-save" and so on, and the tests find the widgets
    // by these names.
    const std::string key = std::string("financing-") + info.key;
    const Color brand{info.brandColor};
    Widget trailing;
    // The order of the cases matters: the spinner wins while the check runs, and a connected card
    // shows the chip in place of the arrow. The header stays tappable in all three cases, so a
    // connected card can still be opened to enter new credentials.
    if (checking_) {
      trailing = SizedBox({.width = 18,
                           .height = 18,
                           .child = CircularProgressIndicator({.strokeWidth = 2})});
    } else if (configured_) {
      trailing = Chip({.key = ValueKey(key + "-connected"),
                       .label = Text("Connected", {.style = TextStyle{.color = Colors::white}}),
                       .backgroundColor = Colors::green,
                       .borderColor = Colors::green});
    } else {
      trailing = Icon(expanded_ ? kArrowUp : Icons::keyboard_arrow_down);
    }
    // The whole header toggles the form. Text typed before closing is still there on reopening,
    // because the controllers belong to the state and not to the form's widgets.
    Widget header = InkWell(
        {.key = ValueKey(key + "-header"),
         .onTap = [this] { setState([&] { expanded_ = !expanded_; }); },
         .child = Padding(
             {.padding = EdgeInsets::all(14),
              .child = Row(
                  {.spacing = 12,
                   .children = {
                       Container({.alignment = Alignments::center,
                                  .decoration = BoxDecoration{.color = brand.withOpacity(0.12),
                                                              .border = Border::all(BorderSide{
                                                                  .color = brand.withOpacity(0.3),
                                                                  .width = 1}),
                                                              .shape = BoxShape::circle},
                                  .width = 44,
                                  .height = 44,
                                  .child = Text(info.badge,
                                                {.style = theme.titleMedium().merge(
                                                     {.color = brand, .fontWeight = 700})})}),
                       Expanded({.child = Column(
                                     {.crossAxisAlignment = CrossAxisAlignment::start,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = 2,
                                      .children = {
                                          Text(info.displayName,
                                               {.style = theme.titleMedium().merge(
                                                    {.fontWeight = 700})}),
                                          Text(info.tagline,
                                               {.style = theme.bodySmall().merge(
                                                    {.color = theme.secondaryText()})}),
                                          Text(financingRangeLine(info),
                                               {.key = ValueKey(key + "-range"),
                                                .style = theme.bodySmall().merge(
                                                    {.color = theme.secondaryText()})})}})}),
                       trailing}})})});
    std::vector<Widget> children{header};
    // While the card is closed the form is left out of the tree altogether, so its fields and
    // buttons cannot be found or tapped.
    if (expanded_) children.push_back(form(context, info, key, brand));
    return Container({
        .key = ValueKey(key),
        .decoration = BoxDecoration{
            .color = theme.secondaryBackground(),
            .border = Border::all(configured_
                                      ? BorderSide{.color = Colors::green.withOpacity(0.5), .width = 1.5}
                                      : BorderSide{.color = theme.alternate(), .width = 1}),
            .borderRadius = BorderRadius::circular(12)},
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
        .clipBehavior = Clip::antiAlias,
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .children = std::move(children)}),
    });
  }

 private:
  // Builds the open part of the card: details, sign-up link, two credential fields and the connect
  // button. A configured provider's fields are not filled in, as the services offer a yes or no
  // answer and no way to read a key back. The button gets an empty callback during a save, which
  // disables it.
  Widget form(BuildContext& context, const FinancingProviderInfo& info, const std::string& key,
              Color brand) {
    const auto& theme = WexloomTheme::of(context);
    const std::string name = info.displayName;
    return Padding({
        .padding = EdgeInsets::fromLTRB(14, 0, 14, 14),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 10,
            .children =
                {Container({.padding = EdgeInsets::all(10),
                            .decoration = BoxDecoration{.color = brand.withOpacity(0.07),
                                                        .borderRadius = BorderRadius::circular(8)},
                            .child = Text(info.details, {.style = theme.bodySmall()})}),
                 Align({.alignment = Alignments::centerLeft,
                        .child = TextButton(
                            {.key = ValueKey(key + "-sign-up"),
                             .onPressed = [this] { _openSignUp(); },
                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 6,
                                           .children = {Icon(Icons::open_in_new, {.size = 18}),
                                                        Text("Create a " + name +
                                                             " merchant account")}})})}),
                 Divider({.height = 1}),
                 Text("Paste your credentials below after signing up:",
                      {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                 TextField({.key = ValueKey(key + "-api-key"),
                            .controller = apiKey_,
                            .decoration = {.labelText = name + " API key *"},
                            .obscureText = true}),
                 TextField({.key = ValueKey(key + "-merchant-id"),
                            .controller = merchantId_,
                            .decoration = {.labelText = "Merchant ID (optional)"}}),
                 SizedBox({.width = std::numeric_limits<double>::infinity(),
                           .child = FilledButton(
                               {.key = ValueKey(key + "-save"),
                                .onPressed = saving_ ? std::function<void()>()
                                                     : std::function<void()>([this] { _save(); }),
                                .child = Text(saving_ ? "Connecting…" : "Connect " + name)})})},
        }),
    });
  }

  // Asks once, when the card starts, whether the provider is set up. The answer goes into a local
  // first, so that success and failure both reach the same update below and the spinner ends
  // either way.
  Task<> _check() {
    bool configured = false;
    try {
      configured = co_await widget().props.services.isConfigured(widget().props.provider);
    } catch (...) {
      // An unreadable setting counts as not set up.
    }
    // The user may leave the screen while the check is waiting, and the state must not be updated
    // after that.
    if (!mounted()) co_return;
    setState([&] {
      configured_ = configured;
      checking_ = false;
    });
  }

  // Success changes nothing on the card, since opening the page says nothing about whether the
  // provider is configured. A failure becomes a message if the card is still there to show it.
  Task<> _openSignUp() {
    try {
      co_await widget().props.services.openSignUpPage(widget().props.provider);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
  }

  // Validates, saves and reports the outcome. The typed text is read before the wait, so edits
  // made while the save is running do not change what is sent.
  Task<> _save() {
    // Surrounding spaces are dropped, so "  sk_live_1 " is saved as "sk_live_1". A key made only
    // of spaces becomes empty and stops here, before saving_ is set, which leaves the button
    // enabled.
    const std::string apiKey = trimText(apiKey_->text());
    if (apiKey.empty()) {
      snack(context(), "Enter your API key.");
      co_return;
    }
    // Set before the wait so the rebuilt button is disabled and a second tap cannot start another
    // save.
    setState([&] { saving_ = true; });
    // Copied so that the closing message names the provider that was saved, without reading the
    // widget again after the wait.
    const FinancingProvider provider = widget().props.provider;
    // Carries the error text out of the catch block, so the mounted check below covers success and
    // failure alike. An empty optional means the save went through.
    std::optional<std::string> failure;
    try {
      co_await widget().props.services.save(provider, apiKey, trimText(merchantId_->text()));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // Leaving the screen drops the message, not the save, which has already been requested.
    if (!mounted()) co_return;
    if (failure) {
      // Refused: the form stays open with what was typed.
      setState([&] { saving_ = false; });
      snack(context(), *failure);
      co_return;
    }
    // The three flags change in one update, so the form closes and the green chip and border
    // appear in the same rebuild. The chip rests on the save having succeeded, as isConfigured is
    // not asked again.
    setState([&] {
      saving_ = false;
      configured_ = true;
      expanded_ = false;
    });
    snack(context(), std::string(financingProviderInfo(provider).displayName) + " connected.");
  }

  bool expanded_ = false;
  bool configured_ = false;
  // Starts true so that a card does not look unconfigured before its check has answered.
  bool checking_ = true;
  bool saving_ = false;
  std::shared_ptr<TextEditingController> apiKey_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> merchantId_ = TextEditingController::create();
};

std::shared_ptr<StateBase> ProviderCard::createState() const {
  return std::make_shared<ProviderCardState>();
}

// Lays out the explanation and the cards. It keeps no provider state itself, so a change in one
// card does not rebuild this list.
class FinancingConfigState : public State<FinancingConfigScreen> {
 public:
  void initState() override {
    (void)FinancingService::instance();
    // Read once per opened screen. A later call to setForTesting affects the next screen opened,
    // not this one.
    services_ = FinancingConfigServices::current();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(Container(
        {.padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.08),
                                     .borderRadius = BorderRadius::circular(10)},
         .margin = EdgeInsets::fromLTRB(0, 0, 0, 16),
         .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                       .spacing = 10,
                       .children = {Icon(Icons::info, {.color = theme.primary()}),
                                    Expanded({.child = Text(
                                                  "When configured, clients see a \"Finance this "
                                                  "invoice\" button on the customer portal. They "
                                                  "complete financing directly with the provider — "
                                                  "you receive payment in full.",
                                                  {.style = theme.bodyMedium()})})}})}));
    // Each card is keyed by its provider, for example "financing-card-klarna", which ties the
    // card's state to the provider and not to its place in the list. The prefix keeps it apart
    // from the "financing-klarna" key used inside the card.
    for (FinancingProvider provider : kFinancingProviders) {
      children.push_back(make<ProviderCard>(ProviderCardProps{
          .key = ValueKey(std::string("financing-card-") + financingProviderInfo(provider).key),
          .provider = provider,
          .services = services_}));
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Consumer Financing"}),
        .body = SingleChildScrollView(
            {.key = ValueKey("financing-content"),
             .padding = EdgeInsets::all(16),
             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .children = std::move(children)})}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  FinancingConfigServices services_;
};

}  // namespace

// Amounts are printed in whole dollars without thousands separators: 50 and 30000 give "$50–$30000
// range".
std::string financingRangeLine(const FinancingProviderInfo& info) {
  return "$" + std::to_string(info.minAmount) + "–$" + std::to_string(info.maxAmount) + " range";
}

// Wraps the financing service in plain functions. They capture nothing and look the service up
// when called, so the returned value can be copied and kept freely.
FinancingConfigServices FinancingConfigServices::app() {
  return {.isConfigured =
              [](FinancingProvider p) { return FinancingService::instance().isProviderConfigured(p); },
          .save =
              [](FinancingProvider p, std::string key, std::string merchant) {
                // The lambda owns both strings by value, so they can be moved on without another
                // copy.
                return FinancingService::instance().saveProviderKey(p, std::move(key),
                                                                    std::move(merchant));
              },
          .openSignUpPage =
              [](FinancingProvider p) { return FinancingService::instance().openSignUpPage(p); }};
}

// Returns a copy, so a caller keeps working with what it got even if the test services are changed
// afterwards.
FinancingConfigServices FinancingConfigServices::current() {
  return testServices() ? *testServices() : app();
}

// Passing nullopt goes back to the app's own services. The setting is shared by the whole process,
// so a test that sets it has to clear it.
void FinancingConfigServices::setForTesting(std::optional<FinancingConfigServices> services) {
  testServices() = std::move(services);
}

FinancingConfigScreen::FinancingConfigScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> FinancingConfigScreen::createState() const {
  return std::make_shared<FinancingConfigState>();
}

}  // namespace app
