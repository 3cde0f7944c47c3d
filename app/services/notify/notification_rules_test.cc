// Reading stored rules of any shape, what a save writes for a new rule and for an edit, and the
// test procedure's answer as a count, and seeding when the listing fails.
#include "app/services/notify/notification_rules_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "app/services/notify/notification_event_catalog.h"
#include "app/services/testing/fake_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using Json = base::Json;
using List = std::vector<std::string>;

// Each row goes through fromRow, which must make a usable rule of whatever the columns hold.
// Channels that are no list, or whose entries are all blank, fall back to in_app. Only a real
// false switches a rule off: the text "false" and null both leave it on.
TEST(NotificationRule, ListColumnsFallBackAndEnabledIsOnUnlessFalse) {
  struct Case {
    const char* name;
    Json row;
    List channels;
    bool enabled;
  } cases[] = {
      {"null channels", {{"channels", nullptr}, {"enabled", nullptr}}, {"in_app"}, true},
      {"not a list", {{"channels", "email"}, {"enabled", false}}, {"in_app"}, false},
      {"blank texts", {{"channels", {" ", ""}}, {"enabled", "false"}}, {"in_app"}, true},
      {"trimmed", {{"channels", {" email ", nullptr, "in_app"}}}, {"email", "in_app"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rule = NotificationRule::fromRow(c.row);
    EXPECT_EQ(rule.channels, c.channels);
    EXPECT_EQ(rule.enabled, c.enabled);
  }

  // An empty object reads as the defaults alone. The fallback channel list is what makes
  // sendsInApp hold and sendsEmail fail here.
  const auto bare = NotificationRule::fromRow(Json::object());
  EXPECT_EQ(bare.name, "Rule");
  EXPECT_EQ(bare.id, "");
  EXPECT_FALSE(bare.hasTarget());
  EXPECT_TRUE(bare.sendsInApp());
  EXPECT_FALSE(bare.sendsEmail());

  // Numbers are accepted as ids: 42 reads as "42", and the list {7, " u "} as "7" and "u" after
  // trimming. A bare text where a list of roles belongs reads as no roles, not as one role.
  const auto odd = NotificationRule::fromRow(
      {{"id", 42}, {"target_user_ids", {7, " u "}}, {"target_roles", "owner"}});
  EXPECT_EQ(odd.id, "42");
  EXPECT_EQ(odd.targetUserIds, (List{"7", "u"}));
  EXPECT_TRUE(odd.targetRoles.empty());
  // Only target users still count as a target.
  EXPECT_TRUE(odd.hasTarget());

  // The text columns are strict where the list columns are lenient: a number or an array is
  // refused, neither converted nor dropped.
  EXPECT_THROW(NotificationRule::fromRow({{"description", 3}}), std::exception);
  EXPECT_THROW(NotificationRule::fromRow({{"body_template", Json::array()}}), std::exception);
}

TEST(NotificationRulesService, ANewRuleWritesEveryColumnAnEditOnlyTheEditorsOwn) {
  // Channels are left unset, so the payload must supply in_app itself. Of the four addresses two
  // are blank and drop out; the others are trimmed and lowercased.
  const NotificationRuleInput input{.name = "  Sales ",
                                    .eventKey = "show.quote_requested",
                                    .emails = {" Ops@Example.COM ", "", " ", "b@Y.org"},
                                    .subject = std::string(" Hi "),
                                    .body = std::string("")};
  const Json created = NotificationRulesService::savePayload(input, "org-1", false);
  EXPECT_EQ(created.at("organization_id"), "org-1");
  EXPECT_EQ(created.at("name"), "Sales");
  EXPECT_EQ(created.at("enabled"), true);
  EXPECT_EQ(created.at("channels"), Json::array({"in_app"}));
  EXPECT_EQ(created.at("target_emails"), Json::array({"ops@example.com", "b@y.org"}));
  // Templates are trimmed, and an empty one stays an empty text. Only an absent one is written as
  // null, as the edit below shows for the subject.
  EXPECT_EQ(created.at("subject_template"), "Hi");
  EXPECT_EQ(created.at("body_template"), "");
  EXPECT_TRUE(created.at("description").is_null());
  EXPECT_EQ(created.at("conditions"), Json::object());
  EXPECT_EQ(created.at("target_user_ids"), Json::array());
  // The closing Z marks the stamp as UTC, so it does not depend on the time zone of the machine
  // that saves.
  const std::string stamp = created.at("updated_at");
  EXPECT_EQ(stamp.back(), 'Z');

  NotificationRuleInput none = input;
  none.subject.reset();
  none.channels = {"email"};
  const Json edited = NotificationRulesService::savePayload(none, "org-1", true);
  // The check is for the column's absence, not for null: a null or empty list in the payload would
  // overwrite what an edited rule has stored.
  for (const char* column : {"organization_id", "description", "conditions", "target_user_ids"})
    EXPECT_FALSE(edited.contains(column)) << column;
  EXPECT_TRUE(edited.at("subject_template").is_null());
  EXPECT_EQ(edited.at("channels"), Json::array({"email"}));
  EXPECT_EQ(edited.at("enabled"), true);
}

// Blanks around the number are tolerated, but the whole text must be the number: "3x" counts as 0,
// not as 3.
TEST(NotificationRulesService, TestAnswersReadAsCounts) {
  struct Case {
    Json answer;
    int count;
  } cases[] = {{3, 3},     {"3", 3},  {" 12 ", 12},       {nullptr, 0},
               {"abc", 0}, {"3x", 0}, {Json::object(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(NotificationRulesService::countFrom(c.answer), c.count) << c.answer.dump();
}

// Seeding decides from the listing which rules exist; a listing that failed must not read as
// "none yet", or every storefront rule is made a second time.
class SeedingAgainstAFailingList : public testing::FakeBackendTest {
 protected:
  void handle(SoupServerMessage* msg, const std::string& path) override {
    // Only the rule listing fails. The string_view makes the comparison one of text; two plain C
    // strings would compare their addresses.
    if (path == "/rest/v1/notification_rules" &&
        soup_server_message_get_method(msg) == std::string_view("GET")) {
      http::testing::LocalServer::respondJson(msg, 503, R"({"message":"unavailable"})");
    } else {
      ++writes_;
      http::testing::LocalServer::respondJson(msg, 201, R"([{"id":"new"}])");
    }
  }
  // Counts every request other than the listing, whatever its path, so zero shows that seeding
  // stopped at the failed listing.
  int writes_ = 0;
};

TEST_F(SeedingAgainstAFailingList, CreatesNothingAndFails) {
  EXPECT_THROW(supabase::testing::wait(
                   NotificationRulesService::instance().seedShowDefaults("g-eng", "g-s")),
               std::exception);
  EXPECT_EQ(writes_, 0);
  // The screen's listing still reads a failure as an empty list.
  EXPECT_TRUE(supabase::testing::wait(NotificationRulesService::instance().listRules()).empty());
}

TEST(NotificationEventCatalog, ByKey) {
  // Stops the test on a missing key, because the next line dereferences the pointer.
  ASSERT_NE(NotificationEventCatalog::byKey("job.arrived"), nullptr);
  EXPECT_EQ(NotificationEventCatalog::byKey("job.arrived")->title, "Technician arrived on site");
  EXPECT_EQ(NotificationEventCatalog::byKey("show.nope"), nullptr);
  EXPECT_EQ(NotificationEventCatalog::byKey(""), nullptr);
}

}  // namespace
}  // namespace app
