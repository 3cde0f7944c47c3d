/*
 * Draws the notification feed held by the shared InAppNotificationService and turns taps into
 * navigation. The screen state keeps no rows of its own: it listens to the service, rebuilds when
 * told of a change and reads the rows anew in build. A tap first marks an unread row as read, then
 * maps the row's type and loosely typed data to an InboxDestination, whose kind picks the router
 * call. Type strings are matched once for the icon and once for the destination, so the two lists
 * have to be kept in step.
 */
#include "app/communications/notifications_inbox_screen.h"

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

#include "app/services/documents/document_navigation.h"
#include "app/services/notify/in_app_notification_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kFlag{0xe153};
const IconData kChecklist{0xe6b1};

// A number, or a text that is a whole number.
std::optional<std::int64_t> wholeNumber(const std::optional<JsonMap>& data, const char* key) {
  if (!data) return std::nullopt;
  const auto it = data->find(key);
  if (it == data->end()) return std::nullopt;
  const base::Json& v = it->second;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  // The fraction is dropped, so 12.0 gives 12.
  if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
  if (!v.is_string()) return std::nullopt;
  const std::string text = v.get<std::string>();
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that does not fit, so the end pointer must have
  // reached the end of the text: "12" gives 12, while "12a" and "12.5" give nothing. A number too
  // large for 64 bits is rejected through ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// A missing key and a JSON null both come back as empty text. A value that is not a string is
// serialized, so the number 17 becomes "17".
std::string textOf(const std::optional<JsonMap>& data, const char* key) {
  if (!data) return "";
  const auto it = data->find(key);
  if (it == data->end() || it->second.is_null()) return "";
  return it->second.is_string() ? it->second.get<std::string>() : it->second.dump();
}

IconData typeIcon(const std::string& type) {
  if (type == "quote_accepted") return Icons::check_circle;
  if (type == "quote_declined") return Icons::cancel;
  if (type == "job_signoff") return Icons::edit;
  if (type == "sms_inbound") return Icons::chat_bubble;
  if (type == "org_message") return Icons::forum;
  if (type == "stale_lead") return kFlag;
  if (type == "cycle_count_ready") return kChecklist;
  if (type == "cycle_count_variance") return Icons::warning;
  // Types without a branch above still get an icon; inboxDestination gives them kind none, so
  // tapping one marks it read and opens nothing.
  return Icons::notifications;
}

}  // namespace

std::string inboxDateTime(const base::DateTime& when) {
  const base::DateTime local = when.toLocal();
  return intl::formatDate("yMMMd", local) + " " + intl::formatDate("jm", local);
}

InboxDestination inboxDestination(const std::string& type, const std::optional<JsonMap>& data) {
  using K = InboxDestination::Kind;
  if (type == "quote_accepted" || type == "quote_declined") {
    const auto id = wholeNumber(data, "estimate_id");
    // Only ids from 1 up count. An estimate_id of "42" opens EstimateDetail with estimateId 42; a
    // missing, unreadable, zero or negative one falls back to the dispatch location.
    if (!id || *id < 1) return {.kind = K::location, .target = "/dispatch"};
    return {.kind = K::named, .target = "EstimateDetail", .extra = {{"estimateId", *id}}};
  }
  if (type == "job_signoff") return {.kind = K::location, .target = "/dispatch"};
  if (type == "sms_inbound") return {.kind = K::named, .target = "SmsInbox"};
  if (type == "org_message") {
    const std::string id = textOf(data, "conversation_id");
    // Encoding keeps the id within one path segment: "a/b" gives "/messages/a%2Fb". Without an id
    // the entry leads to /messages itself.
    return {.kind = K::location,
            .target = id.empty() ? "/messages" : "/messages/" + encodeUriComponent(id)};
  }
  if (type == "stale_lead") return {.kind = K::named, .target = "QuoteRequests"};
  if (type == "cycle_count_ready" || type == "cycle_count_variance") {
    InboxDestination d{.kind = K::document, .target = "/cycle-count"};
    // The session is optional: when no whole number is found, the document still opens, with empty
    // params.
    if (const auto id = wholeNumber(data, "session_id")) d.params = {{"sessionId", *id}};
    return d;
  }
  return {};
}

namespace {

class InboxState : public State<NotificationsInboxScreen> {
 public:
  void initState() override {
    auto& feed = InAppNotificationService::instance();
    // The service is shared and outlives this screen, so its listener holds only a weak pointer
    // and does not keep the state alive. Listening starts before the refresh so that a change
    // announced by it reaches the screen.
    std::weak_ptr<InboxState> weak = selfAs<InboxState>();
    listener_ = feed.addListener([weak] {
      if (auto s = weak.lock(); s && s->mounted()) s->setState([] {});
    });
    base::unawaited(feed.refresh());
  }
  void dispose() override { InAppNotificationService::instance().removeListener(listener_); }

  Widget build(BuildContext& context) override {
    auto& feed = InAppNotificationService::instance();
    const WexloomTheme& wx = WexloomTheme::of(context);
    std::vector<Widget> actions;
    if (feed.unreadCount() > 0) {
      actions.push_back(TextButton(
          {.key = ValueKey("inbox-mark-all-read"),
           .onPressed = [] { base::unawaited(InAppNotificationService::instance().markAllRead()); },
           .child = Text("Mark all read")}));
    }
    const auto rows = feed.notifications();
    Widget body;
    if (rows.empty()) {
      body = Center(Text("No notifications yet.", {.key = ValueKey("inbox-empty")}));
    } else {
      std::vector<Widget> tiles;
      for (const auto& row : rows) tiles.push_back(tile(wx, row));
      body = RefreshIndicator({
          .onRefresh = [] { return InAppNotificationService::instance().refresh(); },
          .child = ListView({.key = ValueKey("inbox-list"), .children = std::move(tiles)}),
      });
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Notifications", .actions = std::move(actions)}),
        .body = std::move(body),
    });
  }

 private:
  Widget tile(const WexloomTheme& wx, const InAppNotificationsRow& row) {
    const bool unread = !row.readAt().has_value();
    // A row without a creation time shows the time of this build instead.
    const std::string when = inboxDateTime(row.createdAt().value_or(base::DateTime::now()));
    return ListTile({
        .key = ValueKey("inbox-entry-" + row.id()),
        .leading = Icon(typeIcon(row.notificationType()),
                        {.key = ValueKey("inbox-icon-" + row.id()),
                         .color = unread ? wx.primary() : wx.secondaryText()}),
        .title = Text(row.title(), {.style = TextStyle{.fontWeight = unread ? 700 : 400}}),
        .subtitle = Text(row.body() + "\n" + when),
        .trailing = Icon(Icons::chevron_right),
        .isThreeLine = true,
        .onTap = [this, row] { (void)open(row); },
    });
  }

  // The row is taken by value because the coroutine suspends: the feed may replace its rows while
  // markRead is pending.
  Task<> open(InAppNotificationsRow row) {
    if (!row.readAt()) {
      try {
        co_await InAppNotificationService::instance().markRead(row.id());
      } catch (...) {
        base::debugConsole("NotificationsInboxScreen.open: " +
                           base::describeError(std::current_exception()));
        // When marking fails, the error is logged and navigation is skipped, so the user stays on
        // the list.
        co_return;
      }
    }
    // The screen may have been closed during the wait, and the router calls below need its
    // context.
    if (!mounted()) co_return;
    const InboxDestination to = inboxDestination(row.notificationType(), row.notificationData());
    switch (to.kind) {
      case InboxDestination::Kind::none:
        break;
      case InboxDestination::Kind::location:
        co_await Router::of(context()).push(to.target);
        break;
      case InboxDestination::Kind::named:
        co_await Router::of(context()).pushNamed(to.target, {}, {}, to.extra);
        break;
      case InboxDestination::Kind::document:
        co_await DocumentNavigation::pushDocument(context(), to.target, to.params);
        break;
    }
  }

  // Kept from addListener so that dispose can unregister exactly this listener.
  base::ChangeNotifier::ListenerId listener_{};
};

}  // namespace

NotificationsInboxScreen::NotificationsInboxScreen(Key key) : StatefulWidget(std::move(key)) {}
std::shared_ptr<StateBase> NotificationsInboxScreen::createState() const {
  return std::make_shared<InboxState>();
}

}  // namespace app
