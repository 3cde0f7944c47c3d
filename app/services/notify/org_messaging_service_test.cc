/*
 * Tests reading conversations and messages from JSON, merging message lists, the gate that skips
 * alerts for the user's own posts, and the service's requests. The reading and merge tests work on
 * plain values, while the others go through shared singletons. The gate fixture therefore ends any
 * pending post before each test, and the request tests answer by path and then look at which paths
 * were asked and what was logged.
 */
#include "app/services/notify/org_messaging_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/services/testing/fake_backend_test.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

TEST(OrgConversation, ReadsRowsAndFallsBackByKind) {
  struct Case {
    const char* row;
    const char* kind;
    const char* title;
    int unread;
  };
  // A title is trimmed, and a missing or blank one gives way to a name chosen by kind. An unknown
  // kind is kept as read but titled like the team channel. A missing or null count reads as 0, and
  // a fraction is dropped, so 12.9 gives 12.
  const std::vector<Case> cases = {
      {R"({"id": "a", "kind": "job", "title": "  Roof  ", "unread_count": 12.9})", "job", "Roof",
       12},
      {R"({"id": "a", "kind": "job", "title": " "})", "job", "Job", 0},
      {R"({"id": "a", "kind": "direct", "unread_count": null})", "direct", "Direct message", 0},
      {R"({"id": "a"})", "org", "Team", 0},
      {R"({"id": "a", "kind": null, "title": null})", "org", "Team", 0},
      {R"({"id": "a", "kind": "weird"})", "weird", "Team", 0},
  };
  for (const auto& c : cases) {
    const auto conversation = OrgConversation::fromJson(base::Json::parse(c.row));
    EXPECT_EQ(conversation.kind, c.kind) << c.row;
    EXPECT_EQ(conversation.displayTitle(), c.title) << c.row;
    EXPECT_EQ(conversation.unreadCount, c.unread) << c.row;
  }
  // Numbers are accepted for both ids here, and 7 becomes the text "7". A job_id given as text is
  // refused further down.
  const auto full = OrgConversation::fromJson(base::Json::parse(
      R"({"id": 7, "last_message_at": "2026-03-01T10:00:00Z", "last_message_preview": "hi",
          "job_id": 4})"));
  EXPECT_EQ(full.id, "7");
  EXPECT_TRUE(full.lastMessageAt);
  EXPECT_EQ(full.lastMessagePreview, "hi");
  // A time that cannot be parsed reads as none and does not throw, unlike a field of the wrong
  // JSON type.
  EXPECT_FALSE(
      OrgConversation::fromJson(base::Json::parse(R"({"last_message_at": "soon"})")).lastMessageAt);

  // A row of the wrong shape fails the listing rather than showing half a conversation.
  for (const char* bad : {R"({"title": 3})", R"({"last_message_preview": false})",
                          R"({"job_id": "12"})", R"({"unread_count": "2"})"})
    EXPECT_THROW(OrgConversation::fromJson(base::Json::parse(bad)), std::invalid_argument) << bad;
}

TEST(OrgMessage, ReadsRowsAndTakesNames) {
  // Unlike a conversation's time, an unreadable created_at becomes the epoch, so the message still
  // has a time to sort by. A null body becomes empty text.
  const auto m = OrgMessage::fromJson(base::Json::parse(
      R"({"id": 5, "conversation_id": "c", "body": null, "author_name": "  Ann ",
          "created_at": "not a time"})"));
  EXPECT_EQ(m.id, "5");
  EXPECT_EQ(m.body, "");
  EXPECT_EQ(m.authorName, "Ann");
  EXPECT_EQ(m.createdAt, base::DateTime::fromMicrosecondsSinceEpoch(0));
  EXPECT_EQ(OrgMessage::fromJson(base::Json::parse(R"({"author_name": " "})")).authorName,
            std::nullopt);

  // A blank name leaves the present one in place; any other is trimmed and replaces it, and the
  // remaining fields are carried over.
  EXPECT_EQ(m.named("  ").authorName, "Ann");
  EXPECT_EQ(m.named(" Bo ").authorName, "Bo");
  EXPECT_EQ(m.named(" Bo ").conversationId, "c");
}

// Builds a message whose body spells out its id and name, such as "a/Ann", so comparing bodies
// shows which copy a merge kept.
OrgMessage message(const std::string& id, int second, std::optional<std::string> name = {}) {
  OrgMessage m;
  m.id = id;
  m.body = id + (name ? "/" + *name : "");
  // The LL suffix makes the multiplication 64 bits wide; second 3 becomes 3,000,000 microseconds.
  m.createdAt = base::DateTime::fromMicrosecondsSinceEpoch(second * 1'000'000LL);
  // The name is moved only after the body has been built from it.
  m.authorName = std::move(name);
  return m;
}

std::vector<std::string> bodies(const std::vector<OrgMessage>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.body);
  return out;
}

TEST(MergeOrgMessages, KeysByIdPrefersNamedCopiesAndSortsByTime) {
  using Bodies = std::vector<std::string>;
  // Unnamed then named, named then unnamed, two names: the named one, else the first.
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1)}, {message("a", 1, "Ann")})), Bodies{"a/Ann"});
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, "Ann")}, {message("a", 1)})), Bodies{"a/Ann"});
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, "Ann")}, {message("a", 1, "Bo")})),
            Bodies{"a/Ann"});
  // A name of one space counts as no name, so the later copy wins even though the first has a name
  // set.
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, " ")}, {message("a", 1, "Bo")})),
            Bodies{"a/Bo"});
  // A realtime insert and the post's own answer for one message make one row; no id, no row.
  EXPECT_EQ(bodies(mergeOrgMessages({message("c", 3), message("a", 1)},
                                    {message("b", 2), message("c", 3), message("", 0)})),
            (Bodies{"a", "b", "c"}));
  // A long thread: a repeat far from its first copy is still found, and the order kept.
  std::vector<OrgMessage> thread;
  Bodies expected;
  for (int i = 0; i < 300; ++i) {
    // Ids are not in text order ("m10" sorts before "m2"), so a merge that sorted by id would fail
    // here.
    thread.push_back(message("m" + std::to_string(i), i));
    expected.push_back(i == 150 ? "m150/Ann" : "m" + std::to_string(i));
  }
  // The named m150 replaces the unnamed one in its place, and the second m7 adds nothing, so 300
  // rows remain.
  EXPECT_EQ(bodies(mergeOrgMessages(thread, {message("m150", 150, "Ann"), message("m7", 7)})),
            expected);
  EXPECT_EQ(bodies(mergeOrgMessages({}, thread)), bodies(thread));
}

// The gate is one object for the whole process, so what a test leaves pending would reach the next
// one without SetUp.
class Gate : public ::testing::Test {
 protected:
  void SetUp() override { gate().failed(); }
  static OrgMessageAlertGate& gate() { return OrgMessageAlertGate::instance(); }
  // Builds an alert record with the text both at the top level and inside data. By default the
  // message id is empty, which leaves only the text to match.
  static base::Json row(const std::string& type, const std::string& author, const std::string& body,
                        const std::string& messageId = "") {
    return {{"notification_type", type},
            {"body", body},
            {"data", {{"author_user_id", author}, {"message_id", messageId}, {"body", body}}}};
  }
};

TEST_F(Gate, SkipsOwnPendingTextByBodyOrPrefix) {
  // Longer than the 140 characters of the prefix, so the whole text and the prefix are two
  // different matches.
  const std::string longText(200, 'x');
  // This is 141 characters but 147 bytes, since each emoji takes four bytes in UTF-8. A cut after
  // 140 bytes would split the first emoji.
  const std::string emoji = std::string(139, 'a') + "😀😀";
  gate().beginSend("  " + longText + " ");
  EXPECT_EQ(gate().pendingBody(), longText);
  EXPECT_EQ(gate().pendingPrefix(), std::string(140, 'x'));

  struct Case {
    base::Json row;
    std::optional<std::string> user;
    bool skip;
  };
  // A skip by text needs the org_message type, an author equal to the given user, and a body equal
  // to the whole pending text or its prefix. Each row expected to be false breaks one of these.
  const std::vector<Case> cases = {
      {row("org_message", "me", std::string(140, 'x')), "me", true},
      {row("org_message", "me", longText), "me", true},
      {row("org_message", "other", longText), "me", false},
      {row("org_message", "me", longText), std::nullopt, false},
      {row("org_message", "me", "something else"), "me", false},
      {row("quote_accepted", "me", longText), "me", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gate().shouldSkipRecord(c.row, c.user), c.skip) << c.row.dump().substr(0, 80);

  // The prefix counts characters: an emoji is not cut in half.
  gate().beginSend(emoji);
  EXPECT_EQ(*gate().pendingPrefix(), std::string(139, 'a') + "😀");
  EXPECT_TRUE(gate().shouldSkipRecord(row("org_message", "me", *gate().pendingPrefix()), "me"));

  // Once the post ended nothing is pending.
  gate().failed();
  EXPECT_FALSE(gate().shouldSkipRecord(row("org_message", "me", emoji), "me"));
}

TEST_F(Gate, RemembersTheLast30SentIds) {
  gate().beginSend("first");
  // Ends the pending state and remembers the id, so the next checks can match by id alone.
  gate().sent("m-0");
  EXPECT_EQ(gate().pendingBody(), std::nullopt);
  // By id whatever the body and the type, and with a data object only.
  EXPECT_TRUE(gate().shouldSkipRecord(row("job_signoff", "someone", "other text", "m-0"), "me"));
  // Here data is text and not an object, so no id is read from it although the text equals a
  // remembered id.
  EXPECT_FALSE(gate().shouldSkipRecord(base::Json{{"data", "m-0"}}, "me"));
  EXPECT_FALSE(gate().shouldSkipRecord(base::Json::array(), "me"));
  // Together with m-0 this makes exactly 30 ids, so m-0 is still kept as the oldest. One more,
  // m-30, pushes it out. These ids fill the list by themselves, so any remembered earlier would
  // not change the result.
  for (int i = 1; i <= 29; ++i) gate().sent("m-" + std::to_string(i));
  EXPECT_TRUE(gate().shouldSkip("", false, "m-0", ""));
  gate().sent("m-30");
  EXPECT_FALSE(gate().shouldSkip("", false, "m-0", ""));
  EXPECT_TRUE(gate().shouldSkip("", false, "m-30", ""));
  EXPECT_EQ(gate().recentSentIds().size(), 30u);
}

TEST(OrgMessagingService, EmptyIdsAskNothing) {
  auto& service = OrgMessagingService::instance();
  EXPECT_EQ(service.watchConversation("", [](const OrgMessage&) {}), nullptr);
  EXPECT_EQ(service.watchInbox([] {}), nullptr);  // no organization
  // Null is accepted, so a caller can hand back whatever a watch call returned.
  service.stopWatching(nullptr);
}

using http::testing::LocalServer;
using supabase::testing::wait;

// Answers each path from answers_ and gives 404 to any path a test did not set.
class MessengerRequests : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string& path) override {
    const auto it = answers_.find(path);
    if (it == answers_.end()) return LocalServer::respondJson(msg, 404, R"({"message":"no"})");
    LocalServer::respondJson(msg, it->second.first, it->second.second);
  }
  std::size_t asked(const std::string& path) const {
    return static_cast<std::size_t>(std::count(paths_.begin(), paths_.end(), path));
  }
  // Looks for a line that begins with the text; rfind with position 0 can match only at the start.
  bool logged(const std::string& start) const {
    for (const auto& line : console_)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  // Path to HTTP status and JSON body. It can be changed between calls within a test.
  std::map<std::string, std::pair<int, std::string>> answers_;
};

TEST_F(MessengerRequests, ListingAsksForTheTeamChannelFirstAndGoesOnWithoutIt) {
  const std::string ensure = "/rest/v1/rpc/ensure_org_team_conversation";
  const std::string list = "/rest/v1/rpc/list_org_conversations";
  answers_[ensure] = {500, R"({"message":"down"})"};
  // The bare 3 is not an object and is passed over, leaving two rows. An object with a field of
  // the wrong type is treated more strictly below.
  answers_[list] = {200, R"([{"id": "t", "kind": "org"}, 3, {"id": "j", "kind": "job",
                           "job_id": 9, "unread_count": 2}])"};
  auto listed = wait(OrgMessagingService::instance().listConversations());
  EXPECT_EQ(paths_, (std::vector<std::string>{ensure, list}));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].displayTitle(), "Job");
  EXPECT_TRUE(logged("OrgMessagingService.ensureTeam: "));

  // One row of the wrong shape empties the listing.
  answers_[ensure] = {200, "42"};
  answers_[list] = {200, R"([{"id": "t"}, {"id": "j", "unread_count": "2"}])"};
  EXPECT_TRUE(wait(OrgMessagingService::instance().listConversations()).empty());
  EXPECT_TRUE(logged("OrgMessagingService.listConversations: "));
  EXPECT_EQ(wait(OrgMessagingService::instance().ensureTeam()), "42");
}

TEST_F(MessengerRequests, CachedNamesAreNotAskedForAgain) {
  const std::string profiles = "/rest/v1/user_profiles";
  auto& service = OrgMessagingService::instance();
  answers_[profiles] = {200, R"([{"id": "u-ann", "display_name": " Ann "},
                                 {"id": "u-none", "display_name": "  "}])"};
  using Names = std::map<std::string, std::string>;
  // One request serves the whole list, repeats included. A profile with a blank name and an id
  // without a profile are both left out of the answer.
  EXPECT_EQ(wait(service.authorNames({"u-ann", "u-none", "u-gone", "u-ann", ""})),
            (Names{{"u-ann", "Ann"}}));
  EXPECT_EQ(asked(profiles), 1u);
  // Found ones are kept, with or without a name; one the profiles did not return is asked again.
  EXPECT_EQ(wait(service.authorNames({"u-ann", "u-none"})), (Names{{"u-ann", "Ann"}}));
  EXPECT_EQ(asked(profiles), 1u);
  wait(service.authorNames({"u-ann", "u-gone"}));
  EXPECT_EQ(asked(profiles), 2u);

  // A failed lookup answers from the cache.
  answers_[profiles] = {500, R"({"message":"down"})"};
  // The cached name is still returned when the request made for u-new fails.
  EXPECT_EQ(wait(service.authorNames({"u-ann", "u-new"})), (Names{{"u-ann", "Ann"}}));
  EXPECT_TRUE(logged("OrgMessagingService.authorNames: "));

  // Another organization starts afresh.
  setOrganization("org-2");
  answers_[profiles] = {200, "[]"};
  EXPECT_EQ(wait(service.authorNames({"u-ann"})), Names{});
  // The four are the first lookup, the one for u-gone, the failed one and this one.
  EXPECT_EQ(asked(profiles), 4u);
}

TEST_F(MessengerRequests, APostAnsweredWithoutAMessageFailsAndClearsTheGate) {
  // The status is a success, but null is no message, so the post gives none and the pending text
  // is dropped.
  answers_["/rest/v1/rpc/post_org_message"] = {200, "null"};
  EXPECT_EQ(wait(OrgMessagingService::instance().post("Hello", "c-1")), std::nullopt);
  EXPECT_EQ(OrgMessageAlertGate::instance().pendingBody(), std::nullopt);
  EXPECT_EQ(OrgMessageAlertGate::instance().pendingPrefix(), std::nullopt);
  // Empty ids send nothing.
  EXPECT_TRUE(wait(OrgMessagingService::instance().listMessages("")).empty());
  wait(OrgMessagingService::instance().markRead(""));
  // The one request is the post itself.
  EXPECT_EQ(paths_.size(), 1u);
}

}  // namespace
}  // namespace app
