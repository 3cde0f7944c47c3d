/*
 * Builds a scrolling page of tappable cards and fills one of them with a count that arrives
 * asynchronously. The state starts a load when it is created, and build draws the loading, failed
 * or counted text from three private fields that change only inside setState. Pulling to refresh
 * runs the same load again after resetting those fields. Cards are described by a plain struct and
 * turned into widgets by a free function, and a tap pushes a route path on the router. Access
 * checks run in each build and decide which further cards are added.
 */
#include "app/support/customer_support_screen.h"

#include <optional>
#include <string>

#include "app/services/booking/portal_booking_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Material Icons code points of the cards.
const IconData kEventNote{0xe616}, kFunnel{0xef4f}, kAlarm{0xe855}, kPhoneInTalk{0xe61d},
    kInbox{0xe156}, kCampaign{0xef49}, kStar{0xe838}, kBadge{0xea67}, kEventAvailable{0xe614},
    kGlobe{0xe894};

// Fill behind the white digits of the count badge.
constexpr Color kTeal{0xff009688};

// One card of the hub.
struct SectionCard {
  // The accent colours the icon at full strength and, at a tenth of its opacity, the rounded box
  // behind it.
  IconData icon;
  Color accent;
  std::string title, subtitle;
  std::function<void()> onTap;
  // Not owned, and dereferenced without a check, so whoever fills the struct has to set it. The
  // null default is only there to let the fields be named individually.
  const WexloomTheme* theme = nullptr;
  // Presence alone decides whether a badge is drawn: an optional holding 0 would show "0". The
  // caller therefore passes nullopt when there is nothing to count.
  std::optional<std::size_t> badge;
  bool compact = false;
};

// Takes the style by value, so the recolouring touches a copy and the theme's own style stays as
// it was.
TextStyle colored(TextStyle style, Color color) {
  style.color = color;
  return style;
}

// Lays out one card in either of two densities. The compact form shrinks the icon box from 48 to
// 36, the icon from 24 to 20 and the vertical margin from 5 to 3, and uses the smaller title
// style. The widget key is built from the title, so rewording a title also changes the key that
// tests look up.
Widget SectionCardView(const SectionCard& card) {
  const WexloomTheme& theme = *card.theme;
  const double box = card.compact ? 36 : 48;
  // Exactly one of the two branches fills this: a badge takes the place of the chevron rather than
  // standing beside it.
  Widget trailing;
  if (card.badge) {
    TextStyle number = colored(theme.labelMedium(), Colors::white);
    number.fontWeight = 700;
    trailing = Container({
        .key = ValueKey("badge"),
        .padding = EdgeInsets::symmetric(10, 3),
        .decoration = BoxDecoration{.color = kTeal, .borderRadius = BorderRadius::circular(12)},
        .child = Text(std::to_string(*card.badge), {.style = number}),
    });
  } else {
    trailing = Icon(Icons::chevron_right, {.color = theme.secondaryText()});
  }
  return Card({
      .key = ValueKey("support-card-" + card.title),
      .color = theme.secondaryBackground(),
      .margin = EdgeInsets::symmetric(0, card.compact ? 3 : 5),
      .child = ListTile({
          .leading = Container({
              .alignment = Alignments::center,
              .decoration = BoxDecoration{.color = applyAlpha(card.accent, 0.1),
                                          .borderRadius = BorderRadius::circular(10)},
              .width = box,
              .height = box,
              .child = Icon(card.icon, {.size = card.compact ? 20.0 : 24.0, .color = card.accent}),
          }),
          .title = Text(card.title,
                        {.style = colored(card.compact ? theme.titleSmall() : theme.titleMedium(),
                                          theme.primaryText())}),
          .subtitle =
              Text(card.subtitle, {.style = colored(theme.bodySmall(), theme.secondaryText())}),
          .trailing = trailing,
          .dense = card.compact,
          .onTap = card.onTap,
      }),
  });
}

// Runs to its end also when the screen has closed meanwhile, so a failure is always reported.
base::Future<std::optional<std::size_t>> countRequests(CustomerSupportScreen::RequestLoader load) {
  // The loader is a by-value parameter and so lives in the coroutine frame, which keeps its
  // captures alive across the wait. Since nothing here touches the screen's state, the log line
  // can be written even after that state is gone. The result is nullopt for a failure and 0 for an
  // empty list, which lets the caller tell the two apart.
  try {
    co_return (co_await load()).size();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("CustomerSupportScreen: failed to load requests — ") + e.what());
    co_return std::nullopt;
  }
}

class CustomerSupportScreenState : public State<CustomerSupportScreen> {
 public:
  // No reset is needed for the first load, because the fields already start out as loading. The
  // task is left to run by itself; its result comes in through setState.
  void initState() override { (void)loadRequestCount(false); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& access = RoleAccessService::instance();
    Router* router = &Router::of(context);
    // Makes a tap handler for a path. The router pointer and the path are captured by value
    // because the handler is called long after build has returned, when this function's locals no
    // longer exist.
    auto open = [router](std::string path) {
      return [router, path] { base::unawaited(router->push(path)); };
    };
    // Captures by reference, which is fine only because it is called within this build and never
    // stored. What outlives the build is the handler from open, which carries its own copies.
    auto card = [&](IconData icon, Color accent, std::string title, std::string subtitle,
                    std::string path, bool compact = false,
                    std::optional<std::size_t> badge = std::nullopt) {
      return SectionCardView({.icon = icon,
                              .accent = accent,
                              .title = std::move(title),
                              .subtitle = std::move(subtitle),
                              .onTap = open(std::move(path)),
                              .theme = &theme,
                              .badge = badge,
                              .compact = compact});
    };

    TextStyle title = colored(theme.headlineMedium(), theme.primaryText());
    TextStyle heading = colored(theme.titleMedium(), theme.primaryText());
    heading.fontWeight = 700;
    // These entries appear for every user; the ones that depend on an access area are appended
    // below, so the order of the push_back calls is the order on the page.
    std::vector<Widget> list{
        Text("Client Support", {.style = title}),
        SizedBox({.height = 6}),
        Text("Appointment requests, call logs, and communication settings. This is for "
             "supporting your customers.",
             {.style = colored(theme.bodyMedium(), theme.secondaryText())}),
        Align({.alignment = Alignments::centerLeft,
               .child = TextButton({
                   .key = ValueKey("help-link"),
                   .onPressed = open("/help"),
                   .child = Row({.mainAxisSize = MainAxisSize::min,
                                 .spacing = 6,
                                 .children = {Icon(Icons::help_outline, {.size = 18}),
                                              Text("Looking for help using Baltrune?")}}),
               })}),
        SizedBox({.height = 8}),
        card(kEventNote, theme.primary(), "Appointment Requests", requestSubtitle(),
             "/appointment-requests", false,
             !loading_ && !failed_ && requestCount_ > 0 ? std::optional(requestCount_)
                                                        : std::nullopt),
        card(kFunnel, Color(0xff5e35b1), "Lead pipeline",
             "Quote website board → clients & estimates", "/quote-requests"),
        card(kAlarm, Color(0xfffb8c00), "Job reminders", "Upcoming SMS appointment reminders",
             "/reminders-inbox"),
    };
    // Added before the Configuration heading, so it sits with the full-size daily cards and not
    // with the compact settings below.
    if (access.can(AppArea::financePhoneTime)) {
      list.push_back(card(kPhoneInTalk, Color(0xff1e88e5), "Phone Time & Call Log",
                          "Log billable calls and add time to invoices", "/phone-time"));
    }
    // Added without a check, so the heading shows even for a role that gets no card beneath it.
    list.push_back(Padding({.padding = EdgeInsets::fromLTRB(4, 20, 4, 8),
                            .child = Text("Configuration", {.style = heading})}));
    // One area brings both SMS cards, so they appear or vanish together; the five cards under
    // companyBranding work the same way.
    if (access.can(AppArea::smsSettings)) {
      list.push_back(card(kInbox, Color(0xff00897b), "SMS inbox", "Two-way Twilio threads",
                          "/sms-inbox", true));
      list.push_back(card(Icons::chat_bubble, Color(0xff00acc1), "Client SMS",
                          "Twilio numbers and automated reminders", "/sms-settings", true));
    }
    if (access.can(AppArea::companyBranding)) {
      list.push_back(card(kCampaign, Color(0xffd81b60), "Marketing & Reviews",
                          "Review links, booking services, campaigns", "/marketing-settings",
                          true));
      list.push_back(card(kStar, Color(0xffffb300), "Review request history",
                          "Sent Google/Yelp/Facebook asks", "/review-requests", true));
      list.push_back(card(kBadge, Color(0xff3949ab), "Client Portal Intake",
                          "Per-customer /portal/… link — Share Client Portal Link on the customer",
                          "/portal-intake-settings", true));
      list.push_back(card(kEventAvailable, Color(0xff43a047), "Online Booking & Hours",
                          "Open hours and closures behind /book/your-slug — customers pick a "
                          "real time",
                          "/booking-availability", true));
      list.push_back(card(kGlobe, Color(0xff546e7a), "Quote Website",
                          "Public /quote/your-slug form — not Show, not client intake",
                          "/quote-portal-settings", true));
    }

    // onRefresh hands back the future of the whole load, so the indicator keeps spinning until the
    // count or the failure has been stored.
    return Scaffold({
        .body = RefreshIndicator({
            .onRefresh = [this] { return loadRequestCount(true).future(); },
            // Holds the focus so that the refresh keys reach the page as soon as it shows.
            .child = Focus({
                .autofocus = true,
                .child = SingleChildScrollView({
                    .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 24)),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = std::move(list)}),
                }),
            }),
        }),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // The order of the checks matters: requestCount_ may still hold the number from an earlier load,
  // so it is read only when neither loading nor failure applies. A count of 1 gives "1 pending
  // request", 12 gives "12 pending requests".
  std::string requestSubtitle() const {
    if (loading_) return "Loading...";
    if (failed_) return "Tap to retry";
    if (requestCount_ == 0) return "No pending requests";
    return std::to_string(requestCount_) + " pending request" + (requestCount_ == 1 ? "" : "s");
  }

  // Shared by the first load and by refreshes. With refresh set, the old result is hidden before
  // the wait begins, so the subtitle goes back to "Loading..." and the badge disappears.
  Task<> loadRequestCount(bool refresh) {
    if (refresh) {
      setState([&] {
        loading_ = true;
        failed_ = false;
      });
    }
    // Read from the widget at each load and copied to a local, which can then be moved into the
    // coroutine. An empty function selects the booking service.
    auto load = widget().loadRequests;
    if (!load) load = [] { return PortalBookingService::instance().listPendingForOrg(); };
    const auto count = co_await countRequests(std::move(load));
    // All fields change in one step, so no build sees loading finished without its outcome. On
    // failure the previous count stays in place, unseen because failed_ is checked first.
    setState([&] {
      loading_ = false;
      if (count) {
        requestCount_ = *count;
      } else {
        failed_ = true;
      }
    });
  }

  // Meaningful only while loading_ and failed_ are both false.
  std::size_t requestCount_ = 0;
  bool loading_ = true;
  bool failed_ = false;
};

}  // namespace

// Inside the initializer's parentheses loadRequests means the parameter, which hides the member of
// the same name; the parameter is moved into the member.
CustomerSupportScreen::CustomerSupportScreen(RequestLoader loadRequests, ui::Key key)
    : StatefulWidget(std::move(key)), loadRequests(std::move(loadRequests)) {}

std::shared_ptr<ui::StateBase> CustomerSupportScreen::createState() const {
  return std::make_shared<CustomerSupportScreenState>();
}

}  // namespace app
