/*
 * Shows one conversation as a live thread with a composer below it. Messages come from four
 * places: the first load, the live feed, a re-read after the feed rejoins, and the user's own
 * posts. All of them pass through withNames for author names and through mergeOrgMessages into
 * messages_, an immutable list that is replaced as a whole on each change. The thread is drawn
 * reversed, so scroll offset 0 is the newest end, and both following and pinning rely on that. The
 * work runs in coroutines, so state can change at each co_await.
 */
#include "app/communications/org_conversation_screen.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

// A name that is blank after trimming counts as missing. " Ana " gives "Ana" even for the user's
// own message; "You" appears only when an own message has no usable name.
std::string messageAuthorLabel(const std::optional<std::string>& authorName, bool isOwn) {
  if (authorName) {
    std::string name = trimText(*authorName);
    if (!name.empty()) return name;
  }
  return isOwn ? "You" : "Teammate";
}

// Unlike the inbox's date text, this one carries no year.
std::string messengerTime(const base::DateTime& when) {
  const base::DateTime local = when.toLocal();
  return intl::formatDate("MMMd", local) + " " + intl::formatDate("jm", local);
}

// The list is reversed, so index 0 sits at the bottom and has to map to the last message: with
// three messages, index 0 reads element 2 and index 2 reads element 0. The builder holds its own
// shared pointer to the list, so the count and the elements stay matched when the state swaps in a
// newer list.
Widget OrgMessageThread::build(BuildContext&) const {
  const int count = messages ? static_cast<int>(messages->size()) : 0;
  return ListViewBuilder({
      .key = ValueKey("org-message-thread"),
      .controller = controller,
      .padding = EdgeInsets::symmetric(16, 12),
      .reverse = true,
      .itemCount = count,
      .itemBuilder =
          [messages = messages, rowBuilder = rowBuilder, count](BuildContext& c, int i) {
            return rowBuilder(c, (*messages)[static_cast<std::size_t>(count - 1 - i)]);
          },
      .itemExtent = 72,
  });
}

// One set for the whole process. A function left empty here is filled in by services() from the
// messaging service, so a single call can be replaced on its own.
OrgConversationServices& OrgConversationServices::overrides() {
  static OrgConversationServices services;
  return services;
}

namespace {

OrgConversationServices services() {
  // Works on a copy, so the defaults filled in below do not end up in the shared overrides.
  OrgConversationServices s = OrgConversationServices::overrides();
  auto& messenger = OrgMessagingService::instance();
  if (!s.listMessages)
    s.listMessages = [&messenger](std::string id) { return messenger.listMessages(std::move(id)); };
  if (!s.authorNames)
    s.authorNames = [&messenger](std::vector<std::string> ids) {
      return messenger.authorNames(std::move(ids));
    };
  if (!s.markRead)
    s.markRead = [&messenger](std::string id) { return messenger.markRead(std::move(id)); };
  if (!s.watchConversation)
    s.watchConversation = [&messenger](const std::string& id,
                                       std::function<void(const OrgMessage&)> onMessage,
                                       std::function<void()> onRejoined) {
      return messenger.watchConversation(id, std::move(onMessage), std::move(onRejoined));
    };
  return s;
}

// Each message under its author's looked-up name; unnamed ones stay as they are.
base::Future<std::vector<OrgMessage>> withNames(const OrgConversationServices& s,
                                                std::vector<OrgMessage> messages) {
  // Authors are few and their messages come in runs, so each run is looked up once.
  std::vector<std::string> ids;
  // These are views into the strings of messages, so the vector must not be resized or its ids
  // changed while the set is in use.
  std::unordered_set<std::string_view> seen;
  const std::string* previous = nullptr;
  for (const auto& m : messages) {
    // For authors A, A, B, A the second A is skipped here and the last one is refused by the set,
    // which leaves the ids A and B in order of first appearance.
    if (previous && *previous == m.authorUserId) continue;
    previous = &m.authorUserId;
    if (seen.insert(m.authorUserId).second) ids.push_back(m.authorUserId);
  }
  // Blank names are left out, so their messages keep the authorName they came with and
  // messageAuthorLabel can fall back.
  std::map<std::string, std::string> names;
  for (auto& [id, name] : co_await s.authorNames(ids))
    if (std::string trimmed = trimText(name); !trimmed.empty()) names.emplace(id, trimmed);
  // named() in place: a long thread is not copied message by message.
  const std::string* author = nullptr;
  // Null while the current run's author has no looked-up name. It points into names, which is not
  // changed after this point.
  const std::string* name = nullptr;
  for (auto& m : messages) {
    if (!author || *author != m.authorUserId) {
      auto it = names.find(m.authorUserId);
      author = &m.authorUserId;
      name = it == names.end() ? nullptr : &it->second;
    }
    // The comparison avoids rewriting a name that is already right; a message without a name
    // differs and is filled in.
    if (name && m.authorName != *name) m.authorName = *name;
  }
  co_return messages;
}

class OrgConversationScreenState : public State<OrgConversationScreen> {
 public:
  void initState() override {
    services_ = services();
    std::weak_ptr<OrgConversationScreenState> weak = selfAs<OrgConversationScreenState>();
    // services_ has to be filled before this call. Watching starts ahead of load, so a message
    // posted while the history is being read still comes in through arrived, and load merges it
    // instead of overwriting it.
    channel_ = services_.watchConversation(
        widget().conversationId,
        [weak](const OrgMessage& m) {
          if (auto s = weak.lock(); s && s->mounted()) s->arrived(m);
        },
        [weak] {
          if (auto s = weak.lock(); s && s->mounted()) s->catchUp();
        });
    load();
  }

  void dispose() override {
    OrgMessagingService::instance().stopWatching(channel_);
    channel_.reset();
    composer_.reset();
    scroll_.reset();
  }

  Widget build(BuildContext& context) override {
    // A blank title counts as missing; any other is shown untrimmed.
    const std::string title = widget().title && !trimText(*widget().title).empty()
                                  ? *widget().title
                                  : kConversationFallbackTitle;
    Widget body;
    // Tested first, so messages that arrive before the history is loaded stay behind the spinner
    // until load has finished.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("org-conversation-loading")}));
    } else if (messages_->empty()) {
      body = Center(Padding({.padding = EdgeInsets::all(24), .child = Text(kConversationEmpty)}));
    } else {
      std::weak_ptr<OrgConversationScreenState> weak = selfAs<OrgConversationScreenState>();
      body =
          make<OrgMessageThread>(messages_, scroll_, [weak](BuildContext& c, const OrgMessage& m) {
            auto s = weak.lock();
            // The thread widget may outlive this state, in which case its rows become empty boxes.
            return s ? s->bubble(c, m) : SizedBoxShrink();
          });
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = title}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {Expanded({.child = std::move(body)}), sendRow(context)}}),
    });
  }

 private:
  Widget bubble(BuildContext& context, const OrgMessage& m) {
    const WexloomTheme& wx = WexloomTheme::of(context);
    const bool mine = OrgMessagingService::instance().isMine(m);
    const Color ink = mine ? Color(0xffffffff) : wx.primaryText();
    return Padding({
        .padding = EdgeInsets::symmetric(0, 4),
        .child = Column({
            .crossAxisAlignment = mine ? CrossAxisAlignment::end : CrossAxisAlignment::start,
            .children =
                {Padding({.padding = EdgeInsets::fromLTRB(4, 0, 4, 2),
                          .child = Text(messageAuthorLabel(m.authorName, mine),
                                        {.key = ValueKey("org-message-author-" + m.id),
                                         .style = TextStyle{.color = wx.secondaryText(),
                                                            .fontSize = 12,
                                                            .fontWeight = 700}})}),
                 Container({
                     .padding = EdgeInsets::symmetric(12, 8),
                     .decoration =
                         BoxDecoration{.color = mine ? wx.primary() : wx.secondaryBackground(),
                                       // Others' bubbles stand out from a dark page by their edge.
                                       .border = mine ? std::optional<Border>()
                                                      : Border::all(
                                                            BorderSide{.color = wx.alternate()}),
                                       .borderRadius = BorderRadius::circular(12)},
                     .constraints = BoxConstraints{.maxWidth = kBubbleMaxWidth},
                     .child = Column({
                         .crossAxisAlignment = CrossAxisAlignment::start,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {Text(m.body, {.key = ValueKey("org-message-" + m.id),
                                                    .style = TextStyle{.color = ink}}),
                                      SizedBox({.height = 4}),
                                      Text(messengerTime(m.createdAt),
                                           {.style = TextStyle{.color = ink, .fontSize = 11}})},
                     }),
                 })},
        }),
    });
  }

  Widget sendRow(BuildContext& context) {
    const WexloomTheme& wx = WexloomTheme::of(context);
    std::weak_ptr<OrgConversationScreenState> weak = selfAs<OrgConversationScreenState>();
    // Shared by the send button and the keyboard's send action. The button loses its callback
    // while a post is running, but the keyboard action does not, so send checks sending_ itself.
    auto sendNow = [weak] {
      if (auto s = weak.lock(); s && s->mounted()) s->send();
    };
    Widget icon = sending_ ? SizedBox({.width = 18,
                                       .height = 18,
                                       .child = CircularProgressIndicator({.strokeWidth = 2})})
                           : Icon(Icons::send);
    return Container({
        .padding = EdgeInsets::fromLTRB(12, 8, 12, 12),
        .color = wx.primaryBackground(),
        .child = Row({
            .spacing = 8,
            .children = {Expanded({.child = TextField({
                                       .key = ValueKey("org-conversation-composer"),
                                       .controller = composer_,
                                       .decoration = {.hintText = kConversationHint},
                                       .maxLines = 4,
                                       .minLines = 1,
                                       .textInputAction = TextInputAction::send,
                                       .onSubmitted = [sendNow](const std::string&) { sendNow(); },
                                   })}),
                         FilledButton({.key = ValueKey("org-conversation-send"),
                                       .onPressed = sending_ ? std::function<void()>() : sendNow,
                                       .child = std::move(icon)})},
        }),
    });
  }

  Task<> load() {
    const std::string id = widget().conversationId;
    auto listed = co_await services_.listMessages(id);
    auto named = co_await withNames(services_, std::move(listed));
    co_await services_.markRead(id);
    // Merging starts from messages_ as it stands after the last wait. Nothing suspends between
    // this read and the assignment below, so a message added by arrived in the meantime is kept.
    auto merged = mergeOrgMessages(*messages_, std::move(named));
    setState([&] {
      messages_ = std::make_shared<const std::vector<OrgMessage>>(std::move(merged));
      loading_ = false;
    });
    pinToNewest();
  }

  // The feed passes its message by reference, while this coroutine can outlast the callback, so it
  // takes a copy.
  Task<> arrived(OrgMessage message) {
    auto named = co_await withNames(services_, {std::move(message)});
    add(std::move(named), /*pin=*/false);
    co_await services_.markRead(widget().conversationId);
  }

  // What was posted while the feed was down never comes over it: the thread is read again and
  // merged, so each message still shows once.
  Task<> catchUp() {
    const std::string id = widget().conversationId;
    auto listed = co_await services_.listMessages(id);
    // An empty result leaves the shown thread as it is. The mounted checks come after each wait
    // that precedes add, because dispose releases the scroll controller that add reads.
    if (!mounted() || listed.empty()) co_return;
    auto named = co_await withNames(services_, std::move(listed));
    if (!mounted()) co_return;
    add(std::move(named), /*pin=*/false);
    co_await services_.markRead(id);
  }

  // Merges messages in; the view follows them when asked or when it was at the newest end, so
  // a reader scrolled back into the history stays where they are.
  void add(std::vector<OrgMessage> messages, bool pin) {
    // Measured before the list changes, since new rows can alter the position. Without an attached
    // list, as during loading or in an empty conversation, the view counts as being at the newest
    // end.
    const bool atNewest = !scroll_->hasClients() || scroll_->offset() <= kFollowingThreadSlack;
    auto merged = mergeOrgMessages(*messages_, std::move(messages));
    setState(
        [&] { messages_ = std::make_shared<const std::vector<OrgMessage>>(std::move(merged)); });
    if (pin || atNewest) pinToNewest();
  }

  // The jump waits for the end of the frame, when the list has been laid out with the new
  // messages. By then the screen may be gone, so mounted is tested before scroll_, which dispose
  // resets to null.
  void pinToNewest() {
    std::weak_ptr<OrgConversationScreenState> weak = selfAs<OrgConversationScreenState>();
    Binding::instance().addPostFrameCallback([weak] {
      auto s = weak.lock();
      if (!s || !s->mounted() || !s->scroll_->hasClients()) return;
      if (s->scroll_->offset() != 0) s->scroll_->jumpTo(0);
    });
  }

  Task<> send() {
    const std::string text = trimText(composer_->text());
    // Text of nothing but whitespace is not posted, and a second submit during a running post is
    // dropped.
    if (text.empty() || sending_) co_return;
    setState([&] { sending_ = true; });
    auto posted = co_await OrgMessagingService::instance().post(text, widget().conversationId);
    // Cleared before the result is looked at, so the button comes back after success and failure
    // alike.
    setState([&] { sending_ = false; });
    if (!posted) {
      (void)ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(kConversationSendFailed)}));
      co_return;
    }
    // Emptied only after the post succeeded; a failed one returns above and leaves the text in the
    // composer for another try.
    composer_->setText("");
    auto named = co_await withNames(services_, {std::move(*posted)});
    // Pinning brings the user's own message into view even if they had scrolled back into the
    // history.
    add(std::move(named), /*pin=*/true);
  }

  // Resolved once in initState, so overrides changed later do not affect a screen that is already
  // open.
  OrgConversationServices services_;
  OrgMessagingService::Channel channel_;
  std::shared_ptr<TextEditingController> composer_ = TextEditingController::create();
  std::shared_ptr<ScrollController> scroll_ = ScrollController::create();
  // Never null: it starts as an empty list, and updates put a new vector in place instead of
  // changing the one a built thread may still be reading.
  OrgMessages messages_ = std::make_shared<const std::vector<OrgMessage>>();
  // Only load clears this; arrived and catchUp leave it alone.
  bool loading_ = true;
  bool sending_ = false;
};

}  // namespace

OrgConversationScreen::OrgConversationScreen(std::string conversationId,
                                             std::optional<std::string> title, ui::Key key)
    : StatefulWidget(std::move(key)),
      conversationId(std::move(conversationId)),
      title(std::move(title)) {}

std::shared_ptr<StateBase> OrgConversationScreen::createState() const {
  return std::make_shared<OrgConversationScreenState>();
}

}  // namespace app
