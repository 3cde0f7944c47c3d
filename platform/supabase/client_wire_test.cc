// What the client puts on the wire, seen by a capturing server: the headers every request carries
// and answers the local backend does not give in its default set-up.
#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/jwt.h"
#include "platform/supabase/supabase_client.h"

namespace supabase {
namespace {

using base::Json;
using http::testing::LocalServer;

// One received request; ClientWireTest::answer fills the fields in this order.
struct Seen {
  std::string target, apikey, authorization, clientInfo;
};

// Runs a client against a local server that records each request in seen_ before answering it by
// path, so tests can check both what was sent and how answers are read.
class ClientWireTest : public ::testing::Test {
 protected:
  ClientWireTest()
      : server_([this](SoupServerMessage* msg, const std::string& path) { answer(msg, path); }) {
    SupabaseClientOptions options;
    // Shared with the test, which can plant a stored session or check that none was written.
    options.auth.storage = storage_;
    // ClientCore drops any slash at the end of this address, so the recorded targets start with a
    // single one.
    client_ = SupabaseClient::create(server_.url("/"), "anon-key", options);
  }

  void answer(SoupServerMessage* msg, const std::string& path) {
    GUri* uri = soup_server_message_get_uri(msg);
    const char* query = g_uri_get_query(uri);
    // Recorded before the path is matched, so a request that is held or fails is seen as well.
    seen_.push_back({path + (query ? std::string("?") + query : ""),
                     LocalServer::header(msg, "apikey"), LocalServer::header(msg, "Authorization"),
                     LocalServer::header(msg, "X-Client-Info")});
    if (path == "/auth/v1/signup") {
      LocalServer::respond(
          msg, 200, "application/json",
          R"({"id":"u-9","email":"new@x.y","confirmation_sent_at":"2026-12-15T00:00:00Z"})");
    } else if (path == "/functions/v1/fails") {
      LocalServer::respond(msg, 502, "application/json", R"({"error":"upstream down"})");
    } else if (path == "/rest/v1/slow") {
      // Held back instead of answered, to keep the request in flight for the dispose test.
      server_.hold(msg);
    } else if (path == "/functions/v1/plain") {
      LocalServer::respond(msg, 200, "text/plain", "hello");
    } else if (path.rfind("/storage/", 0) == 0) {
      LocalServer::respond(msg, 200, "image/png", "bytes");
    } else {
      // list() reads the body as rows, so REST paths get an array.
      LocalServer::respond(msg, 200, "application/json",
                           path.rfind("/rest/", 0) == 0 ? "[]" : "{}");
    }
  }

  // Sends one request of each kind and returns what the server saw.
  std::vector<Seen> oneOfEach() {
    // Only this round's requests are returned; each is awaited before the next goes out, so their
    // order matches targets.
    seen_.clear();
    base::runUntil(client_->from("jobs").select("id").eq("id", 1).list());
    base::runUntil(client_->rpc("ensure_personal_organization"));
    base::runUntil(client_->functions().invoke("organization-invite", Json{{"a", 1}}));
    base::runUntil(client_->storage().from("org-assets").download("a/b c.png"));
    return seen_;
  }

  std::shared_ptr<InMemoryAuthStorage> storage_ = std::make_shared<InMemoryAuthStorage>();
  LocalServer server_;
  std::shared_ptr<SupabaseClient> client_;
  std::vector<Seen> seen_;
};

TEST_F(ClientWireTest, EveryRequestCarriesKeyTokenAndClientInfo) {
  // The server hands over paths decoded, queries as sent.
  const std::vector<std::string> targets = {
      "/rest/v1/jobs?select=id&id=eq.1", "/rest/v1/rpc/ensure_personal_organization",
      "/functions/v1/organization-invite", "/storage/v1/object/org-assets/a/b c.png"};
  // A failed ASSERT leaves only the lambda, yet in time to keep the loop from indexing past
  // targets.
  auto check = [&](const std::vector<Seen>& seen, const std::string& bearer) {
    ASSERT_EQ(seen.size(), targets.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].target, targets[i]);
      EXPECT_EQ(seen[i].apikey, "anon-key") << targets[i];
      EXPECT_EQ(seen[i].authorization, "Bearer " + bearer) << targets[i];
      EXPECT_EQ(seen[i].clientInfo, "baltrune") << targets[i];
    }
  };
  check(oneOfEach(), "anon-key");

  // With a session, data requests go out as the signed-in user.
  const std::string token =
      base64UrlEncode("{}") + "." + base64UrlEncode(R"({"sub":"u-1","aal":"aal1"})") + ".sig";
  // In seconds, an hour ahead, so the stored session has not expired when the client loads it.
  const std::int64_t later = base::Clock::current().utcMicros() / 1'000'000 + 3600;
  base::runUntil(storage_->write("supabase.auth.token", Json{{"access_token", token},
                                                             {"refresh_token", "r"},
                                                             {"expires_at", later},
                                                             {"user", {{"id", "u-1"}}}}
                                                            .dump()));
  // Must follow the write: the client takes up the stored session here.
  base::runUntil(client_->auth().initialize());
  // apikey stays the anonymous key; the token replaces it only in Authorization.
  check(oneOfEach(), token);
}

TEST_F(ClientWireTest, SignUpAwaitingConfirmationGivesNoSession) {
  std::vector<AuthChangeEvent> events;
  auto sub = client_->auth().onAuthStateChange().listen(
      [&](const AuthState& s) { events.push_back(s.event); });
  // The answer holds the user's fields but no access token, which stands for a sign-up still to be
  // confirmed.
  auto r = base::runUntil(client_->auth().signUp("new@x.y", "pw", Json::object()));
  EXPECT_FALSE(r.session);
  ASSERT_TRUE(r.user);
  EXPECT_EQ(r.user->email, "new@x.y");
  EXPECT_FALSE(client_->auth().currentSession());
  // No session means no event and nothing stored.
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(storage_->entries().empty());
}

TEST_F(ClientWireTest, FunctionAnswers) {
  // The text hello is not JSON, so it comes back as a JSON string.
  auto plain = base::runUntil(client_->functions().invoke("plain"));
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.data, "hello");
  // Caught by hand, since EXPECT_THROW would not let the fields be checked.
  try {
    base::runUntil(client_->functions().invoke("fails"));
    FAIL();
  } catch (const FunctionException& e) {
    EXPECT_EQ(e.status(), 502);
    EXPECT_EQ(e.details()["error"], "upstream down");
    EXPECT_NE(std::string(e.what()).find("upstream down"), std::string::npos);
  }
}

TEST_F(ClientWireTest, DisposeFailsWhatIsInFlight) {
  auto pending = client_->from("slow").select().list();
  bool closed = false;
  auto sub = client_->auth().onAuthStateChange().listen([](const AuthState&) {}, {},
                                                        [&] { closed = true; });
  // Lets the request get under way, so that dispose meets it in flight.
  base::drainPendingTasks();
  client_->dispose();
  EXPECT_THROW(base::runUntil(pending), http::CancelledError);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace supabase
