#include "app/services/notify/org_messaging_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(OrgConversation, ReadsRowsAndFallsBackByKind) {
  struct Case {
    const char* row;
    const char* kind;
    const char* title;
    int unread;
  };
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
  const auto full = OrgConversation::fromJson(base::Json::parse(
      R"({"id": 7, "last_message_at": "2026-03-01T10:00:00Z", "last_message_preview": "hi",
          "job_id": 4})"));
  EXPECT_EQ(full.id, "7");
  EXPECT_TRUE(full.lastMessageAt);
  EXPECT_EQ(full.lastMessagePreview, "hi");
  EXPECT_FALSE(OrgConversation::fromJson(base::Json::parse(R"({"last_message_at": "soon"})"))
                   .lastMessageAt);

  // A row of the wrong shape fails the listing rather than showing half a conversation.
  for (const char* bad : {R"({"title": 3})", R"({"last_message_preview": false})",
                          R"({"job_id": "12"})", R"({"unread_count": "2"})"})
    EXPECT_THROW(OrgConversation::fromJson(base::Json::parse(bad)), std::invalid_argument) << bad;
}

TEST(OrgMessage, ReadsRowsAndTakesNames) {
  const auto m = OrgMessage::fromJson(base::Json::parse(
      R"({"id": 5, "conversation_id": "c", "body": null, "author_name": "  Ann ",
          "created_at": "not a time"})"));
  EXPECT_EQ(m.id, "5");
  EXPECT_EQ(m.body, "");
  EXPECT_EQ(m.authorName, "Ann");
  EXPECT_EQ(m.createdAt, base::DateTime::fromMicrosecondsSinceEpoch(0));
  EXPECT_EQ(OrgMessage::fromJson(base::Json::parse(R"({"author_name": " "})")).authorName,
            std::nullopt);

  EXPECT_EQ(m.named("  ").authorName, "Ann");
  EXPECT_EQ(m.named(" Bo ").authorName, "Bo");
  EXPECT_EQ(m.named(" Bo ").conversationId, "c");
}

OrgMessage message(const std::string& id, int second, std::optional<std::string> name = {}) {
  OrgMessage m;
  m.id = id;
  m.body = id + (name ? "/" + *name : "");
  m.createdAt = base::DateTime::fromMicrosecondsSinceEpoch(second * 1'000'000LL);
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
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1)}, {message("a", 1, "Ann")})),
            Bodies{"a/Ann"});
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, "Ann")}, {message("a", 1)})),
            Bodies{"a/Ann"});
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, "Ann")}, {message("a", 1, "Bo")})),
            Bodies{"a/Ann"});
  EXPECT_EQ(bodies(mergeOrgMessages({message("a", 1, " ")}, {message("a", 1, "Bo")})),
            Bodies{"a/Bo"});
  // A realtime insert and the post's own answer for one message make one row; no id, no row.
  EXPECT_EQ(bodies(mergeOrgMessages({message("c", 3), message("a", 1)},
                                    {message("b", 2), message("c", 3), message("", 0)})),
            (Bodies{"a", "b", "c"}));
}

class Gate : public ::testing::Test {
 protected:
  void SetUp() override { gate().failed(); }
  static OrgMessageAlertGate& gate() { return OrgMessageAlertGate::instance(); }
  static base::Json row(const std::string& type, const std::string& author,
                        const std::string& body, const std::string& messageId = "") {
    return {{"notification_type", type},
            {"body", body},
            {"data", {{"author_user_id", author}, {"message_id", messageId}, {"body", body}}}};
  }
};

TEST_F(Gate, SkipsOwnPendingTextByBodyOrPrefix) {
  const std::string longText(200, 'x');
  const std::string emoji = std::string(139, 'a') + "😀😀";
  gate().beginSend("  " + longText + " ");
  EXPECT_EQ(gate().pendingBody(), longText);
  EXPECT_EQ(gate().pendingPrefix(), std::string(140, 'x'));

  struct Case {
    base::Json row;
    std::optional<std::string> user;
    bool skip;
  };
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
  gate().sent("m-0");
  EXPECT_EQ(gate().pendingBody(), std::nullopt);
  // By id whatever the body and the type, and with a data object only.
  EXPECT_TRUE(gate().shouldSkipRecord(row("job_signoff", "someone", "other text", "m-0"), "me"));
  EXPECT_FALSE(gate().shouldSkipRecord(base::Json{{"data", "m-0"}}, "me"));
  EXPECT_FALSE(gate().shouldSkipRecord(base::Json::array(), "me"));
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
  service.stopWatching(nullptr);
}

}  // namespace
}  // namespace app
