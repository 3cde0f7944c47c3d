// How the portal's add-on calls read the function's answers, with "portal-data" played by a local
// server: what counts as ok, what a refusal or a broken answer gives, and the bodies sent.
#include "app/services/portal/portal_addon_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using http::testing::LocalServer;
using supabase::testing::wait;

// Points the shared client at a local server and records what each call sends and logs. A test
// sets status_ and answer_ and then calls the service; the handler reads them at each request, so
// they can change between calls.
class PortalAddonAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SupaLoom::reinitialize("anon-key", server_.url());
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to go before the fixture is destroyed.
    base::setDebugConsoleSink(nullptr);
    SupaLoom::dispose();
  }
  PortalAddonService& service() { return PortalAddonService::instance(); }

  std::string answer_ = "{}";
  std::string contentType_ = "application/json";
  int status_ = 200;
  std::vector<std::string> paths_;
  std::vector<Json> bodies_;
  std::vector<std::string> console_;
  // Declared last on purpose: the handler uses the members above, which are therefore built before
  // the server and destroyed after it.
  LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    paths_.push_back(path);
    bodies_.push_back(Json::parse(LocalServer::body(msg)));
    LocalServer::respond(msg, status_, contentType_.c_str(), answer_);
  }};
};

// Runs both writes against the same replies, since they share one way of reading them. A reply
// that arrives but refuses is not logged; one that cannot be used is. The 500 case carries {"ok":
// true} to show that the status outweighs the body.
TEST_F(PortalAddonAnswersTest, WritesSayWhyTheyFailed) {
  struct Case {
    const char* name;
    int status;
    std::string answer;
    // None means the answer was recorded; otherwise the exact sentence the customer sees.
    std::optional<std::string> result;
    bool logged;
  } cases[] = {
      {"ok", 200, R"({"ok": true})", std::nullopt, false},
      {"refused with a reason", 200, R"({"ok": false, "error": "That request was dismissed."})",
       "That request was dismissed.", false},
      {"refused without one", 200, R"({"ok": false})", PortalAddonService::kNotSaved, false},
      {"ok as text", 200, R"({"ok": "true"})", PortalAddonService::kNotSaved, false},
      {"empty", 200, "", PortalAddonService::kNotSaved, false},
      {"not an object", 200, R"([true])", PortalAddonService::kUnreachable, true},
      {"not JSON", 200, "<html>", PortalAddonService::kUnreachable, true},
      {"server error", 500, R"({"ok": true})", PortalAddonService::kUnreachable, true},
      {"bad request", 400, R"({"error": "Unknown action."})", PortalAddonService::kUnreachable,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    answer_ = c.answer;
    console_.clear();
    EXPECT_EQ(wait(service().respond("tok", 5, true)), c.result);
    EXPECT_EQ(!console_.empty(), c.logged);
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this prefix.
    if (c.logged) EXPECT_EQ(console_.front().rfind("PortalAddonService.respond: ", 0), 0u);
    // Emptied between the two calls, so that front() below is confirmPrep's line and not the one
    // respond left.
    console_.clear();
    EXPECT_EQ(wait(service().confirmPrep("tok", false)), c.result);
    if (c.logged) EXPECT_EQ(console_.front().rfind("PortalAddonService.confirmPrep: ", 0), 0u);
  }
  // Each case sends respond first and confirmPrep second, so entries 0 and 1 are the two bodies of
  // the "ok" case. The assertion stops the test before the indexing if they are not there.
  ASSERT_GE(bodies_.size(), 2u);
  EXPECT_EQ(paths_.front(), "/functions/v1/portal-data");
  EXPECT_EQ(bodies_[0], (Json{{"access_token", "tok"},
                              {"action", "respond_addon_request"},
                              {"request_id", 5},
                              {"approved", true}}));
  EXPECT_EQ(bodies_[1],
            (Json{{"access_token", "tok"}, {"action", "confirm_prep"}, {"confirmed", false}}));
}

// Both loads read the same reply, each taking its own key. In the "ok" case the list has four
// elements, of which 7 and "x" are dropped, leaving 2 requests. An empty reply gives nothing and
// logs nothing, while "[]" is no object and is logged.
TEST_F(PortalAddonAnswersTest, LoadsGiveNothingUnlessTheAnswerIsOk) {
  struct Case {
    const char* name;
    int status;
    std::string answer;
    std::size_t requests;
    bool visit;
    // True when either of the two loads is expected to log; the check does not tell which one did.
    bool logged;
  } cases[] = {
      {"ok", 200,
       R"({"ok": true, "requests": [{"id": 1, "status": "quoted", "price": 40}, 7, "x",
           {"id": 2}], "visit": {"job_id": 9, "instructions": "  "}})",
       2, true, false},
      {"ok as text", 200, R"({"ok": "true", "requests": [{"id": 1}], "visit": {}})", 0, false,
       false},
      {"not ok", 200, R"({"ok": false, "error": "This portal link is invalid or has expired."})", 0,
       false, false},
      {"visit is no object", 200, R"({"ok": true, "requests": [], "visit": [1]})", 0, false, false},
      {"no visit", 200, R"({"ok": true, "requests": [], "visit": null})", 0, false, false},
      {"empty", 200, "", 0, false, false},
      {"not an object", 200, "[]", 0, false, true},
      {"server error", 503, "{}", 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    answer_ = c.answer;
    console_.clear();
    const auto requests = wait(service().list("tok"));
    const auto visit = wait(service().prepRequest("tok"));
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_EQ(visit.has_value(), c.visit);
    EXPECT_EQ(!console_.empty(), c.logged);
  }
  answer_ = R"({"ok": true, "requests": [{"id": 1}, {"status": "new"}]})";
  console_.clear();
  EXPECT_TRUE(wait(service().list("tok")).empty()) << "a request without an id breaks the list";
  ASSERT_EQ(console_.size(), 1u);
  EXPECT_EQ(console_[0].rfind("PortalAddonService.list: ", 0), 0u);
  // The list call was the last request made, so the final body is its own: the token and action
  // with no further fields.
  EXPECT_EQ(bodies_.back(), (Json{{"access_token", "tok"}, {"action", "list_addon_requests"}}));
}

}  // namespace
}  // namespace app
