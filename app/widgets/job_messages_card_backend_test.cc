// The crew messages card against the local backend: the last messages of the job's thread and the
// read mark, sending (trimmed, never blank, never twice at once, kept when it fails), a read-only
// card, "Open", and the notices for a job the backend does not have or a thread it will not open.
#include "app/widgets/job_messages_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/notify/org_messaging_service.h"
#include "app/widgets/job_cards_backend_fixture.h"
#include "engine/core/text_input.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

class MessagesCardTest : public testing::JobCardsBackendTest {
 protected:
  // Shows the card and pumps until the spinner is gone. That happens on success and on both
  // notices, so callers can check any outcome straight afterwards.
  void open(WidgetTester& t, const std::string& jobId, bool readOnly = false) {
    show(t, jobMessagesCard({.jobId = jobId, .readOnly = readOnly}));
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("job-messages-loading"))); },
                "the crew thread's load");
  }
  // A job whose thread holds these bodies, oldest first; gives the conversation id.
  std::string jobWithThread(const std::string& jobId, const std::vector<std::string>& bodies) {
    const auto job = backendJob(jobId);
    const auto conversation = wait(OrgMessagingService::instance().ensureJob(job));
    EXPECT_TRUE(conversation);
    // Each body gets its own created_at, one minute apart: of two bodies the first is dated two
    // minutes ago and the last one minute ago. The order then does not hang on how quickly the
    // inserts follow each other, and a message posted later sorts after them.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      sql("insert into public.org_messages (organization_id, conversation_id, body, created_at) "
          "values ($1::uuid, $2::uuid, $3, now() - make_interval(mins => $4::int))",
          {org_, *conversation, bodies[i], std::to_string(bodies.size() - i)});
    }
    return *conversation;
  }
  // Reads the table directly, so a test can tell what was stored from what the card merely
  // displays.
  std::vector<std::string> storedBodies(const std::string& conversation) {
    std::vector<std::string> out;
    for (const auto& r : sql("select body from public.org_messages where conversation_id = "
                             "$1::uuid order by created_at",
                             {conversation}))
      out.push_back(r.at("body").get<std::string>());
    return out;
  }
  std::string composerText(WidgetTester& t) {
    return t.props<EditableTextProps>(find::byKey(ValueKey("job-messages-composer"))).text;
  }
  void pressSend(WidgetTester& t) { t.tap(find::byKey(ValueKey("job-messages-send"))); }
};

TEST_F(MessagesCardTest, ShowsTheLastFourBodiesOldestFirstAndMarksTheThreadRead) {
  std::vector<std::string> bodies;
  for (int i = 1; i <= 10; ++i) bodies.push_back("Message " + std::to_string(i));
  const std::string conversation = jobWithThread("CREW-10", bodies);
  WidgetTester t;
  open(t, "CREW-10");
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(t.exists(find::text("Message " + std::to_string(i))), i > 6) << i;
  // Tops grow downwards, so a smaller value for message 7 means that the older message stands
  // above the newer one.
  const double y7 = laidOutRect(t.findOne(find::text("Message 7")))->top;
  const double y10 = laidOutRect(t.findOne(find::text("Message 10")))->top;
  EXPECT_LT(y7, y10);
  EXPECT_TRUE(t.exists(find::text(kJobThreadAudience)));
  // One row for this conversation shows that loading the card was enough to leave the read mark;
  // the test taps nothing.
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_conversation_reads where "
                     "conversation_id = $1::uuid",
                     {conversation}),
            "1");
}

TEST_F(MessagesCardTest, AnEmptyThreadSaysSo) {
  // The thread exists but holds no messages, which is a successful load: the composer is offered
  // beside the empty text.
  jobWithThread("CREW-0", {});
  WidgetTester t;
  open(t, "CREW-0");
  EXPECT_TRUE(t.exists(find::text(kJobThreadEmpty)));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-messages-composer"))));
}

TEST_F(MessagesCardTest, SendingPostsTheTrimmedTextAndNeverOnlySpaces) {
  const std::string conversation = jobWithThread("CREW-SEND", {"Van is loaded"});
  WidgetTester t;
  open(t, "CREW-SEND");

  // Spaces only: both the button and Ctrl+Enter reach send(), where trimming leaves nothing, so
  // the table must still hold just the seeded message.
  t.enterText(find::byKey(ValueKey("job-messages-composer")), "    ");
  pressSend(t);
  t.sendKey(LogicalKey::enter, false, /*control=*/true);
  t.pumpAndSettle();
  EXPECT_EQ(storedBodies(conversation), (std::vector<std::string>{"Van is loaded"}));

  t.enterText(find::byKey(ValueKey("job-messages-composer")), "  On site at 9  ");
  t.sendKey(LogicalKey::enter, false, /*control=*/true);
  // Ctrl+Enter submits the growing field. The send button is off while the message is on its
  // way (a fast backend may have answered already), and a second submit is ignored.
  if (!t.exists(find::text("On site at 9")))
    EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey("job-messages-send"))).enabled);
  t.sendKey(LogicalKey::enter, false, /*control=*/true);
  t.pumpUntil([&] { return t.exists(find::text("On site at 9")); }, "the posted message");
  // Exactly one new row, without the outer spaces, proves both the trimming and that the second
  // Ctrl+Enter posted nothing.
  EXPECT_EQ(storedBodies(conversation),
            (std::vector<std::string>{"Van is loaded", "On site at 9"}));
  EXPECT_EQ(composerText(t), "");
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("job-messages-send"))).enabled);
}

TEST_F(MessagesCardTest, AFailedPostKeepsTheTextAndShowsNothingNew) {
  const std::string conversation = jobWithThread("CREW-FAIL", {});
  WidgetTester t;
  open(t, "CREW-FAIL");
  // Refused only after the card has opened, so the thread loads normally and the post alone fails.
  refuse("post_org_message");
  t.enterText(find::byKey(ValueKey("job-messages-composer")), "Need a second ladder");
  pressSend(t);
  // The button is disabled for the length of the post and comes back on either outcome, so its
  // return marks the end of the failed attempt.
  t.pumpUntil(
      [&] { return t.props<ButtonProps>(find::byKey(ValueKey("job-messages-send"))).enabled; },
      "the failed post");
  EXPECT_EQ(composerText(t), "Need a second ladder");
  EXPECT_TRUE(t.exists(find::text(kJobThreadEmpty)));
  EXPECT_TRUE(storedBodies(conversation).empty());
}

TEST_F(MessagesCardTest, AReadOnlyCardShowsTheThreadAndOpenButNoComposer) {
  const std::string conversation = jobWithThread("CREW-RO", {"Gate code 4411"});
  WidgetTester t;
  // Read-only removes the whole composer row but not "Open", which depends only on a loaded
  // conversation.
  open(t, "CREW-RO", /*readOnly=*/true);
  EXPECT_TRUE(t.exists(find::text("Gate code 4411")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-messages-composer"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-messages-send"))));
  t.tap(find::byKey(ValueKey("job-messages-open")));
  t.pumpAndSettle();
  // Checks the route as well as the page, so the tap must have carried this conversation's id and
  // the card's title.
  EXPECT_EQ(router_->location(), orgConversationPath(conversation, kJobMessagesTitle));
  EXPECT_TRUE(t.exists(find::text("conversation " + conversation)));
}

TEST_F(MessagesCardTest, WithoutAThreadANoticeAndNeitherComposerNorOpen) {
  struct Case {
    const char* what;
    std::string jobId;
    bool onBackend;
    const char* notice;
  };
  const Case cases[] = {
      {"a job not pushed yet", "CREW-LOCAL", false, kJobThreadOffline},
      {"no job id", "", false, kJobThreadOffline},
      {"the thread cannot be opened", "CREW-NOTHREAD", true, kJobThreadUnavailable},
  };
  // The refusal covers all three cases, but only the last one gets that far: the other two have no
  // backend job, so load() stops at the id lookup with the offline notice.
  refuse("ensure_job_conversation");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Creating the job on the backend lets the id lookup succeed, which moves the failure on to
    // opening the thread.
    if (c.onBackend) backendJob(c.jobId);
    WidgetTester t;
    open(t, c.jobId);
    EXPECT_TRUE(t.exists(find::text(c.notice)));
    // messages_ is empty in these cases too, so this checks that the notice wins over the empty
    // text.
    EXPECT_FALSE(t.exists(find::text(kJobThreadEmpty)));
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-messages-composer"))));
    // A failed load leaves the conversation id unset, and both the composer and "Open" depend on
    // it.
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-messages-open"))));
  }
}

}  // namespace
}  // namespace app
