/*
 * Shows a user's conversations and keeps the list current. The public widget wraps a private
 * stateful body in a role gate; the body subscribes to inbox changes, then fetches the list. Feed
 * events, a pull on the list and the return from a conversation go through the same reload, which
 * replaces the rows as a whole. Tapping a row and picking a member both push the conversation
 * screen and reload once that push completes. The subscription lasts from initState to dispose.
 */
#include "app/communications/org_messages_inbox_screen.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/communications/org_conversation_screen.h"
#include "app/services/identity/app_area.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kGroupIcon{0xe7ef};

// Tests job before direct, the same order as conversationPreview, so the icon and the fallback
// line name the same kind.
IconData kindIcon(const OrgConversation& c) {
  if (c.isJob()) return Icons::work;
  if (c.isDirect()) return Icons::person;
  return kGroupIcon;
}

}  // namespace

std::string conversationPreview(const OrgConversation& c) {
  // Trimming only decides whether there is text to show: a preview of spaces on a job falls
  // through to "Job thread", while a real one is returned with its own spacing.
  if (c.lastMessagePreview && !trimText(*c.lastMessagePreview).empty())
    return *c.lastMessagePreview;
  if (c.isJob()) return "Job thread";
  if (c.isDirect()) return "Direct message";
  return "Everyone in the organization";
}

// An empty result tells card() to leave the badge out, and a negative count gives that too. 9
// gives "9" and 10 gives "9+", so the text stays within two characters for the small circle.
std::string unreadBadgeText(int unreadCount) {
  if (unreadCount <= 0) return "";
  return unreadCount >= 10 ? "9+" : std::to_string(unreadCount);
}

namespace {

class InboxBody : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

class InboxBodyState : public State<InboxBody> {
 public:
  void initState() override {
    // The callback is held by the service, so it keeps only a weak pointer: a strong one would
    // keep this state alive through its own subscription.
    std::weak_ptr<InboxBodyState> weak = selfAs<InboxBodyState>();
    // Watching starts before the first load, so a change that arrives while the list is being
    // fetched causes another reload instead of being missed.
    channel_ = OrgMessagingService::instance().watchInbox([weak] {
      if (auto s = weak.lock(); s && s->mounted()) s->reload();
    });
    reload();
  }
  void dispose() override {
    // The handle must reach the service before reset() empties it, or there would be nothing to
    // identify the subscription by.
    OrgMessagingService::instance().stopWatching(channel_);
    channel_.reset();
  }

  Widget build(BuildContext& context) override {
    Widget body;
    // True only until the first reload ends. Later reloads keep the old rows on screen until the
    // new ones arrive.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("org-inbox-loading")}));
    } else {
      std::weak_ptr<InboxBodyState> weak = selfAs<InboxBodyState>();
      body = RefreshIndicator({
          .onRefresh = [weak] { return refresh(weak); },
          .child = list(context),
      });
    }
    return Scaffold({
        .body = std::move(body),
        .floatingActionButton = FloatingActionButton::extended({
            .key = ValueKey("org-inbox-message-someone"),
            .onPressed = [this] { messageSomeone(); },
            .icon = Icon(Icons::person_add),
            .label = Text(kMessageSomeone),
        }),
    });
  }

 private:
  // Static, with the weak pointer taken by value, so the coroutine does not rely on the lambda
  // that started it. Once locked, the state stays alive until the reload ends; if it is already
  // gone, the refresh finishes at once.
  static base::Future<void> refresh(std::weak_ptr<InboxBodyState> weak) {
    auto s = weak.lock();
    if (s && s->mounted()) co_await s->reload().future();
  }

  Widget list(BuildContext& context) {
    const WexloomTheme& wx = WexloomTheme::of(context);
    std::vector<Widget> rows{
        Text(kInboxHeading, {.style = wx.headlineSmall()}),
        SizedBox({.height = 4}),
        Text(kInboxIntro, {.style = TextStyle{.color = wx.secondaryText()}}),
        SizedBox({.height = 12}),
    };
    // The empty notice is one more row of the same list, so the heading and pull to refresh
    // remain.
    if (conversations_.empty()) {
      rows.push_back(Card({.key = ValueKey("org-inbox-empty"),
                           .child = ListTile({.title = Text(kInboxEmptyTitle),
                                              .subtitle = Text(kInboxEmptyText)})}));
    }
    for (const auto& c : conversations_) rows.push_back(card(wx, c));
    // The large bottom padding lets the last row scroll clear of the floating button.
    return ListView({.key = ValueKey("org-inbox-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                     .children = std::move(rows)});
  }

  Widget card(const WexloomTheme& wx, const OrgConversation& c) {
    std::vector<Widget> trailing;
    if (c.lastMessageAt) {
      trailing.push_back(Text(messengerTime(*c.lastMessageAt),
                              {.style = TextStyle{.color = wx.secondaryText(), .fontSize = 12}}));
    }
    if (const std::string badge = unreadBadgeText(c.unreadCount); !badge.empty()) {
      trailing.push_back(SizedBox({.height = 4}));
      trailing.push_back(Container({
          .key = ValueKey("org-inbox-badge-" + c.id),
          .alignment = Alignments::center,
          .decoration = BoxDecoration{.color = wx.primary(), .shape = BoxShape::circle},
          .width = 24,
          .height = 24,
          .child = Text(
              badge,
              {.style = TextStyle{.color = Color(0xffffffff), .fontSize = 11, .fontWeight = 700}}),
      }));
    }
    // Copies for the tap callback: c refers into conversations_, which a reload replaces while the
    // row may still be on screen.
    const std::string id = c.id, title = c.displayTitle();
    return Card({
        .key = ValueKey("org-inbox-conversation-" + c.id),
        .child = ListTile({
            .leading = Icon(kindIcon(c), {.color = wx.primary()}),
            .title = Text(title, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
            .subtitle =
                Text(conversationPreview(c), {.maxLines = 2, .overflow = TextOverflow::ellipsis}),
            .trailing = trailing.empty() ? Widget()
                                         : Column({.mainAxisAlignment = MainAxisAlignment::center,
                                                   .crossAxisAlignment = CrossAxisAlignment::end,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .children = std::move(trailing)}),
            .onTap = [this, id, title] { open(id, title); },
        }),
    });
  }

  Task<> reload() {
    auto listed = co_await OrgMessagingService::instance().listConversations();
    // Rows and flag change in one setState, so no build sees the flag cleared with the old rows.
    // An empty result clears it too and leads to the empty notice.
    setState([&] {
      conversations_ = std::move(listed);
      loading_ = false;
    });
  }

  // Both strings are taken by value because the coroutine is suspended during the push and must
  // own them. The reload then picks up previews and unread counts changed in the conversation.
  Task<> open(std::string id, std::string title) {
    co_await Router::of(context()).push(OrgConversationScreen::pathFor(id, title));
    co_await reload();
  }

  Task<> messageSomeone() {
    auto members = co_await OrgMessagingService::instance().listMembers();
    if (members.empty()) {
      (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(kNobodyElse)}));
      co_return;
    }
    // The builder owns a copy of the members, as it may run again while the sheet is open. Closing
    // the sheet without a choice gives no value and ends here.
    auto chosen = co_await showModalBottomSheet<OrgMember>(
        context(), {.builder = [members](BuildContext& c) { return memberSheet(c, members); },
                    .showDragHandle = true});
    if (!chosen) co_return;
    const auto id = co_await OrgMessagingService::instance().ensureDirect(chosen->userId);
    if (!id) co_return;
    co_await Router::of(context()).push(OrgConversationScreen::pathFor(*id, chosen->displayName));
    co_await reload();
  }

  static Widget memberSheet(BuildContext& context, const std::vector<OrgMember>& members) {
    const WexloomTheme& wx = WexloomTheme::of(context);
    std::vector<Widget> rows{
        ListTile({.title = Text(kMessageSomeone, {.style = TextStyle{.fontWeight = 700}}),
                  .subtitle = Text(kMessageSomeoneScope)}),
        Container({.color = wx.alternate(), .height = 1}),
    };
    BuildContext* ctx = &context;
    for (const auto& m : members) {
      // The tapped member is popped as the sheet's result, which is what messageSomeone is waiting
      // for.
      rows.push_back(ListTile({.key = ValueKey("org-member-" + m.userId),
                               .leading = Icon(Icons::person, {.color = wx.primary()}),
                               .title = Text(m.displayName),
                               .subtitle = Text(m.role),
                               .onTap = [ctx, m] { Navigator::pop(*ctx, m); }}));
    }
    return ListView({.key = ValueKey("org-member-sheet"), .children = std::move(rows)});
  }

  std::vector<OrgConversation> conversations_;
  bool loading_ = true;
  OrgMessagingService::Channel channel_;
};

std::shared_ptr<StateBase> InboxBody::createState() const {
  return std::make_shared<InboxBodyState>();
}

}  // namespace

Widget OrgMessagesInboxScreen::build(BuildContext&) const {
  return make<RoleVisible>(AppArea::navMessages, make<InboxBody>());
}

}  // namespace app
