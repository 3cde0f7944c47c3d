// The messages inbox and the conversation screen against the local backend, with another
// member's session posting as a second app instance would: unread badges and fallbacks, live
// arrivals shown once, a reader scrolled back left in place while one's own message pins, failed
// sends, starting a direct conversation, a long message, and pictures of both screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/communications/communications_backend_fixture.h"
#include "app/communications/org_conversation_screen.h"
#include "app/communications/org_messages_inbox_screen.h"
#include "app/utils/unicode_text.h"
#include "engine/core/text_input.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/realtime.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

class MessengerScreens : public testing::CommunicationsBackendTest {
 protected:
  // Returns once the loading marker is gone, so a test can look at the list straight away. Each
  // call goes through show and therefore replaces router_.
  void openInbox(WidgetTester& t, Brightness b = Brightness::light) {
    show(
        t, [] { return make<OrgMessagesInboxScreen>(); }, b);
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("org-inbox-loading"))); },
                "the inbox's load");
  }
  void openConversation(WidgetTester& t, const std::string& id,
                        std::optional<std::string> title = std::nullopt,
                        Brightness b = Brightness::light) {
    // The id and title are captured by copy because the router calls this builder after the
    // function's own arguments may have gone.
    show(
        t, [id, title] { return make<OrgConversationScreen>(id, title); }, b);
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("org-conversation-loading"))); },
                "the conversation's load");
  }
  // Lets realtime deliveries arrive while the tester's clock stands still.
  static void waitFor(WidgetTester& t, const std::function<bool()>& done, const char* what) {
    // Measured on the real clock, since the server's answers take real time however far the
    // tester's clock is moved.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      // A fatal assertion works only in a function that returns void. On a timeout it leaves
      // waitFor alone, and the calling test carries on with its next line.
      ASSERT_LT(std::chrono::steady_clock::now(), end) << what;
      // Handles everything already waiting in GLib's default main context without blocking, and
      // stops when nothing is left. Deliveries that come through that loop would otherwise never
      // be seen here.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      // Rebuilds what the deliveries changed and moves the tester's own clock on by 10
      // milliseconds.
      t.pump(std::chrono::milliseconds(10));
    }
  }
  // Waits 700 milliseconds of real time while deliveries keep coming in. Tests call it before
  // counting, because a duplicate may arrive a little after the first copy.
  static void settle(WidgetTester& t) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    waitFor(
        t, [&] { return std::chrono::steady_clock::now() > end; }, "a pause");
  }
  // Whether the open conversation's feed has joined; before that it carries nothing.
  static bool channelJoined(const std::string& prefix) {
    // Channels are matched by the start of their name, and one that exists but has not joined yet
    // does not count.
    for (const auto& ch : SupaLoom::client()->realtime().channels())
      if (ch->name().starts_with(prefix) && ch->joined()) return true;
    return false;
  }
  static bool feedJoined(const std::string& conversationId) {
    // The dash after the id ends the match there, so the id cannot match as the beginning of a
    // longer one.
    return channelJoined("org-messages-" + conversationId + "-");
  }
  static bool inboxJoined() { return channelJoined("org-inbox-"); }
  static void waitJoined(WidgetTester& t, const std::string& conversationId) {
    waitFor(
        t, [&] { return feedJoined(conversationId); }, "the conversation's feed to join");
  }
  // Counts the widgets for a message instead of asking whether one exists, so a message shown
  // twice is noticed.
  static std::size_t shown(WidgetTester& t, const std::string& messageId) {
    return t.findAll(find::byKey(ValueKey("org-message-" + messageId))).size();
  }
  static ScrollController& thread(WidgetTester& t) {
    // The cast is not checked at run time, so the key must stay on the lazy list itself. In this
    // thread offset 0 is the newest end, and larger offsets lie further back.
    return static_cast<LazyListElement&>(t.findOne(find::byKey(ValueKey("org-message-thread"))))
        .controller();
  }
  void postMany(const std::string& conversation, int count, const std::string& author) {
    // Note i is 1000 - i minutes old: of 60 notes, the first is 999 minutes old and the last 940.
    // The highest number is thus the newest, and all of them come before whatever the test posts.
    // A count above 1000 would date notes in the future.
    sql("insert into public.org_messages (organization_id, conversation_id, author_user_id, body, "
        "created_at) select $1::uuid, $2::uuid, $3::uuid, 'Older note ' || i, "
        "now() - make_interval(mins => 1000 - i) from generate_series(1, $4::int) i",
        {orgId_, conversation, author, std::to_string(count)});
  }
};

TEST_F(MessengerScreens, InboxShowsBadgesFallbacksAndOpensAConversation) {
  const auto bo = member("Bo");
  auto& messenger = OrgMessagingService::instance();
  const auto team = wait(messenger.ensureTeam());
  const auto direct = wait(messenger.ensureDirect(bo.userId));
  // A job without a title gives a conversation without one.
  const auto job = wait(messenger.ensureJob(newJob(newClient({}), "null", "scheduled", " ")));
  ASSERT_TRUE(team && direct && job);
  // Twelve messages go past what the badge writes out and nine are the most it shows as a plain
  // number, so the two loops cover both sides of that limit.
  for (int i = 0; i < 12; ++i) bo.post(*team, "team " + std::to_string(i));
  for (int i = 0; i < 9; ++i) bo.post(*direct, "dm " + std::to_string(i));

  {
    WidgetTester t;
    openInbox(t);
    EXPECT_TRUE(t.exists(find::text(kInboxHeading)));
    EXPECT_TRUE(t.exists(find::text(kInboxIntro)));
    struct Case {
      std::string id;
      std::string badge;  // empty: none
      std::string title;
      std::string line;
    };
    const Case cases[] = {
        {*team, "9+", "Team", "team 11"},
        {*direct, "9", "Bo", "dm 8"},
        {*job, "", "Job", "Job thread"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.title);
      // Texts are looked up inside the conversation's own card, so a title or preview on another
      // card cannot satisfy the check.
      const Finder card = find::byKey(ValueKey("org-inbox-conversation-" + c.id));
      ASSERT_TRUE(t.exists(card));
      EXPECT_TRUE(t.exists(find::descendant(card, find::text(c.title))));
      EXPECT_TRUE(t.exists(find::descendant(card, find::text(c.line))));
      const Finder badge = find::byKey(ValueKey("org-inbox-badge-" + c.id));
      // Checks both ways: a badge where one is expected, and none on the job conversation, which
      // has no messages.
      EXPECT_EQ(t.exists(badge), !c.badge.empty());
      if (!c.badge.empty()) EXPECT_TRUE(t.exists(find::descendant(badge, find::text(c.badge))));
    }
    picture(t, "messages-inbox-light");

    // Opening the team channel reads it; coming back reloads the list without its badge.
    t.tap(find::byKey(ValueKey("org-inbox-conversation-" + *team)));
    // "team 11" is also the preview on the inbox card, so finding it proves nothing by itself. The
    // inbox's intro must be gone as well.
    t.pumpUntil(
        [&] { return t.exists(find::text("team 11")) && !t.exists(find::text(kInboxIntro)); },
        "the team conversation");
    EXPECT_EQ(router_->location(), OrgConversationScreen::pathFor(*team, "Team"));
    EXPECT_TRUE(t.exists(find::text("Team")));
    router_->pop();
    t.pumpUntil([&] { return t.exists(find::text(kInboxIntro)); }, "the inbox again");
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("org-inbox-badge-" + *team))); },
                "the reloaded inbox");
    // The direct conversation was not opened, so its badge has to survive the reload that cleared
    // the team's.
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("org-inbox-badge-" + *direct))));

    // The inbox follows the organization's conversations live: a new message reloads it.
    waitFor(t, inboxJoined, "the inbox's feed to join");
    // The tenth unread message from Bo: the preview changes and the badge moves from 9 to 9+.
    bo.post(*direct, "Fresh news");
    const Finder directCard = find::byKey(ValueKey("org-inbox-conversation-" + *direct));
    waitFor(
        t, [&] { return t.exists(find::descendant(directCard, find::text("Fresh news"))); },
        "the live preview");
    EXPECT_TRUE(t.exists(
        find::descendant(find::byKey(ValueKey("org-inbox-badge-" + *direct)), find::text("9+"))));

    // What changed while the feed was down shows once it has joined again.
    SupaLoom::client()->realtime()._dropConnectionForTesting();
    // The drop has to be seen before Bo posts. Otherwise the message could still travel over the
    // old feed, and the test would not show that rejoining catches up.
    waitFor(
        t, [] { return !inboxJoined(); }, "the dropped feed");
    bo.post(*direct, "While you were away");
    waitFor(t, inboxJoined, "the inbox's feed to join again");
    waitFor(
        t,
        [&] { return t.exists(find::descendant(directCard, find::text("While you were away"))); },
        "the preview posted while the feed was down");
  }

  WidgetTester dark({.brightness = Brightness::dark});
  openInbox(dark, Brightness::dark);
  picture(dark, "messages-inbox-dark");
}

TEST_F(MessengerScreens, AnInboxWithoutConversationsOrOthersSaysSo) {
  // Listing makes the team channel, so a new organization shows it without messages.
  {
    WidgetTester t;
    openInbox(t);
    EXPECT_TRUE(t.exists(find::text("Team")));
    EXPECT_TRUE(t.exists(find::text("Everyone in the organization")));
    // The owner is the only member here, so there is nobody to pick: a notice appears and the
    // member sheet must not open.
    t.tap(find::byKey(ValueKey("org-inbox-message-someone")));
    t.pumpUntil([&] { return t.exists(find::text(kNobodyElse)); }, "the notice");
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("org-member-sheet"))));
  }
  // A user of no organization has no conversations: the empty card.
  ASSERT_TRUE(
      wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("alone"), kPassword))
          .session);
  // The organization context is held apart from the session, so it is cleared by hand after
  // signing up. Left in place, it would still name the first user's organization.
  AuthService::instance().setOrganizationContext(std::nullopt);
  WidgetTester t;
  openInbox(t);
  EXPECT_TRUE(t.exists(find::text(kInboxEmptyTitle)));
  EXPECT_TRUE(t.exists(find::text(kInboxEmptyText)));
}

TEST_F(MessengerScreens, MessageSomeoneOpensTheDirectConversationWithTheChosenMember) {
  // The role is given so that the sheet has something other than the default "member" to show
  // beside the name.
  const auto bo = member("Bo Lind", "admin");
  WidgetTester t;
  openInbox(t);
  t.tap(find::byKey(ValueKey("org-inbox-message-someone")));
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("org-member-" + bo.userId))); },
              "the member sheet");
  EXPECT_TRUE(t.exists(find::text(kMessageSomeoneScope)));
  EXPECT_TRUE(t.exists(find::text("admin")));
  picture(t, "messages-member-sheet-light");
  t.tap(find::byKey(ValueKey("org-member-" + bo.userId)));
  t.pumpUntil([&] { return t.exists(find::text(kConversationEmpty)); }, "the new conversation");
  // Bo asks the server for the same conversation from the other side. Getting the id that is in
  // the router's location shows that both members share one conversation and that the screen
  // opened that one.
  const std::string direct = bo.rpc("ensure_direct_conversation", {{"p_other_user_id", self_}});
  EXPECT_EQ(router_->location(), OrgConversationScreen::pathFor(direct, "Bo Lind"));
  EXPECT_TRUE(t.exists(find::text("Bo Lind")));
}

TEST_F(MessengerScreens, WhatWasPostedWhileTheFeedWasDownShowsOnceItIsBack) {
  const auto bo = member("Bo");
  const auto direct = wait(OrgMessagingService::instance().ensureDirect(bo.userId));
  ASSERT_TRUE(direct);
  WidgetTester t({.size = {900, 700}});
  openConversation(t, *direct, "Bo");
  // The feed must have joined first, or there would be no live connection to drop.
  waitJoined(t, *direct);

  SupaLoom::client()->realtime()._dropConnectionForTesting();
  waitFor(
      t, [&] { return !feedJoined(*direct); }, "the dropped feed");
  // Posted while no feed is joined, so it can reach the screen only by being fetched after the
  // rejoin.
  const std::string missed = bo.post(*direct, "Ladder is on the van");
  waitJoined(t, *direct);
  waitFor(
      t, [&] { return shown(t, missed) == 1; }, "the message posted while the feed was down");

  // The feed carries new messages again, and nothing shows twice.
  const std::string after = bo.post(*direct, "Back at the yard");
  waitFor(
      t, [&] { return shown(t, after) == 1; }, "the live message after the rejoin");
  // A message could come once from the catch-up and once more from the feed, so the counts are
  // taken after a pause.
  settle(t);
  EXPECT_EQ(shown(t, missed), 1u);
  EXPECT_EQ(shown(t, after), 1u);
  EXPECT_EQ(thread(t).offset(), 0);
}

TEST_F(MessengerScreens, ArrivalsShowOnceAndOnlyPullAReaderAtTheNewestEnd) {
  const auto bo = member("Bo");
  const auto direct = wait(OrgMessagingService::instance().ensureDirect(bo.userId));
  ASSERT_TRUE(direct);
  // Sixty notes fill more than the 700 pixel window, which leaves room to scroll back later in the
  // test.
  postMany(*direct, 60, bo.userId);

  {
    WidgetTester t({.size = {900, 700}});
    openConversation(t, *direct, "Bo");
    waitFor(
        t, [&] { return t.exists(find::text("Older note 60")); }, "the newest message");
    EXPECT_EQ(thread(t).offset(), 0);
    // Bo's next message must come over the feed, so nothing is posted before it has joined.
    waitJoined(t, *direct);

    // Another instance's message arrives live, once, and a reader at the newest end sees it.
    const std::string first = bo.post(*direct, "Van keys are at the desk");
    waitFor(
        t, [&] { return shown(t, first) == 1; }, "the live message");
    settle(t);
    EXPECT_EQ(shown(t, first), 1u);
    // Still at 0: a reader at the newest end stays there and sees the new message without
    // scrolling.
    EXPECT_EQ(thread(t).offset(), 0);
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("org-message-author-" + first))));
    EXPECT_EQ(t.props<RawTextProps>(find::byKey(ValueKey("org-message-author-" + first))).text,
              "Bo");
    // What arrives while the conversation is open counts as read.
    const auto unread = [&] {
      // wait() hands out the future's value, so it is copied before the future goes.
      const std::vector<OrgConversation> listed =
          wait(OrgMessagingService::instance().listConversations());
      for (const auto& c : listed)
        if (c.id == *direct) return c.unreadCount;
      // A conversation missing from the list gives -1, so it cannot pass for one with nothing
      // unread.
      return -1;
    };
    EXPECT_EQ(unread(), 0);

    // A reader scrolled back 100 pixels stays where they are when the next one comes.
    thread(t).jumpTo(100);
    t.pump();
    const std::string second = bo.post(*direct, "Gate code is 4411");
    waitFor(
        t, [&] { return shown(t, second) == 1; }, "the second live message");
    settle(t);
    // The arrival must not pull this reader to the newest end, so the offset is still 100 and not
    // 0.
    EXPECT_EQ(thread(t).offset(), 100);

    // One's own message pins the thread to the newest end, and comes once though both the post's
    // answer and the feed deliver it.
    t.enterText(find::byKey(ValueKey("org-conversation-composer")), "  On my way  ");
    t.tap(find::byKey(ValueKey("org-conversation-send")));
    waitFor(
        t, [&] { return t.exists(find::text("On my way")); }, "the own message");
    settle(t);
    EXPECT_EQ(t.findAll(find::text("On my way")).size(), 1u);
    EXPECT_EQ(thread(t).offset(), 0);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("org-conversation-composer"))).text,
              "");
    // The pop-up gate knows the message by id.
    const std::string mine = sqlValue(
        "select id::text from public.org_messages where body = 'On my way' and conversation_id = "
        "$1::uuid",
        {*direct});
    // The record is laid out as a notification about this message would be: its type at the top
    // and the message id inside data. The gate must answer that no pop-up is due.
    EXPECT_TRUE(OrgMessageAlertGate::instance().shouldSkipRecord(
        {{"notification_type", "org_message"}, {"data", {{"message_id", mine}}}}, bo.userId));
    picture(t, "conversation-light");
  }

  WidgetTester dark({.size = {900, 700}, .brightness = Brightness::dark});
  openConversation(dark, *direct, "Bo", Brightness::dark);
  picture(dark, "conversation-dark");
}

TEST_F(MessengerScreens, AnEmptyUntitledConversationAndAFailedSend) {
  // No conversation is created under this id. It therefore opens without messages or a title, and
  // posting to it is refused.
  const std::string nowhere = "00000000-0000-0000-0000-0000000000aa";
  WidgetTester t;
  openConversation(t, nowhere);
  EXPECT_TRUE(t.exists(find::text(kConversationFallbackTitle)));
  EXPECT_TRUE(t.exists(find::text(kConversationEmpty)));
  t.enterText(find::byKey(ValueKey("org-conversation-composer")), "Anyone there?");
  t.tap(find::byKey(ValueKey("org-conversation-send")));
  t.pumpUntil([&] { return t.exists(find::text(kConversationSendFailed)); }, "the failure");
  // A failed send leaves the text in the field and the button enabled, so the user can try again
  // without retyping.
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("org-conversation-composer"))).text,
            "Anyone there?");
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("org-conversation-send"))).enabled);
  // Nothing may stay pending after the failure, or the gate would go on holding a body that was
  // never posted.
  EXPECT_FALSE(OrgMessageAlertGate::instance().pendingBody());
}

TEST_F(MessengerScreens, ATenThousandCharacterMessageWithEmojiIsSentAndShownWhole) {
  const auto team = wait(OrgMessagingService::instance().ensureTeam());
  ASSERT_TRUE(team);
  std::vector<std::string> chars;
  // Counts code points, not bytes. The emoji is a sequence of five and "abc " has four, so three
  // rounds add 13. After 769 such groups there are 9997, and the inner check stops the next emoji
  // after three more.
  for (int i = 0; chars.size() < 10'000; ++i)
    for (const auto& c : codePoints(i % 3 == 0 ? "👷🏽‍♀️" : "abc "))
      if (chars.size() < 10'000) chars.push_back(c);
  // The cut falls inside an emoji sequence, so the last code point is replaced by a whole emoji.
  // The count stays at 10,000.
  chars.back() = "🔧";
  std::string body;
  for (const auto& c : chars) body += c;

  WidgetTester t;
  openConversation(t, *team, "Team");
  t.enterText(find::byKey(ValueKey("org-conversation-composer")), body);
  t.tap(find::byKey(ValueKey("org-conversation-send")));
  t.pumpUntil(
      [&] {
        // The field is emptied only after a successful post, so from here on the row is in the
        // table. This is the team's only message, which is why the query below needs no order or
        // limit.
        return t.props<EditableTextProps>(find::byKey(ValueKey("org-conversation-composer")))
            .text.empty();
      },
      "the long message's post");
  const std::string id = sqlValue(
      "select id::text from public.org_messages where conversation_id = $1::uuid", {*team});
  // The field is cleared before the author's name is looked up and the message shown.
  t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("org-message-" + id))); },
              "the long message");
  // Compares the whole text, so a message cut short or broken inside an emoji on its way there and
  // back would fail.
  EXPECT_EQ(t.props<RawTextProps>(find::byKey(ValueKey("org-message-" + id))).text, body);
  // char_length counts characters, not bytes, so it should agree with the 10,000 code points put
  // together above.
  EXPECT_EQ(sqlValue("select char_length(body)::text from public.org_messages where "
                     "conversation_id = $1::uuid",
                     {*team}),
            "10000");
}

// Checks plain functions, so it uses no fixture and needs no backend.
TEST(MessengerLabels, AuthorLabelsBadgesAndPreviews) {
  struct Label {
    std::optional<std::string> name;
    bool own;
    const char* want;
  };
  // Names are trimmed, and a blank one counts as missing. A real name wins even on one's own
  // message, as with Ana; "You" and "Teammate" only stand in when there is none.
  for (const Label& c : std::vector<Label>{{" Bo ", false, "Bo"},
                                           {" ", true, "You"},
                                           {std::nullopt, true, "You"},
                                           {std::nullopt, false, "Teammate"},
                                           {"Ana", true, "Ana"}})
    EXPECT_EQ(messageAuthorLabel(c.name, c.own), c.want) << c.want;

  // Zero and negative counts give no badge. 9 is the last number written out, and 10 the first
  // shown as 9+.
  for (const auto& [count, want] : std::vector<std::pair<int, std::string>>{
           {0, ""}, {-1, ""}, {1, "1"}, {9, "9"}, {10, "9+"}, {12, "9+"}})
    EXPECT_EQ(unreadBadgeText(count), want) << count;

  struct Preview {
    const char* kind;
    std::optional<std::string> last;
    const char* want;
  };
  // A last message with real text wins over the label for the kind, while one of only spaces
  // counts as none. An unknown kind gets the same label as the organization's own conversation.
  for (const Preview& c :
       std::vector<Preview>{{"job", std::nullopt, "Job thread"},
                            {"direct", "  ", "Direct message"},
                            {"org", std::nullopt, "Everyone in the organization"},
                            {"other", std::nullopt, "Everyone in the organization"},
                            {"job", "Roof done", "Roof done"}}) {
    OrgConversation conversation;
    conversation.kind = c.kind;
    conversation.lastMessagePreview = c.last;
    EXPECT_EQ(conversationPreview(conversation), c.want) << c.kind;
  }
}

}  // namespace
}  // namespace app
