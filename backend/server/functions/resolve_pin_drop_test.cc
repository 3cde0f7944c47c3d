// The short-link follower against a stand-in for the map services: the chain is followed on map
// hosts only, and other hosts are never asked, whatever a link says.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/auth/testing/own_server.h"
#include "platform/http/testing/local_server.h"

namespace backend::functions {
namespace {

using base::Json;

TEST(ResolvePinDropTest, FollowsMapHostsOnly) {
  std::vector<std::string> asked;
  http::testing::LocalServer maps([&](SoupServerMessage* msg, const std::string& path) {
    asked.push_back(path);
    auto redirect = [&](const char* to) {
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location", to);
      http::testing::LocalServer::respond(msg, 302, "text/plain", "moved");
    };
    if (path == "/short") return redirect("https://www.google.com/maps/first");
    if (path == "/maps/first") return redirect("/maps/place/41.2,-87.3/data=!8m2!3d41.2!4d-87.3");
    if (path == "/maps/place/41.2,-87.3/data=!8m2!3d41.2!4d-87.3")
      return http::testing::LocalServer::respond(msg, 200, "text/html", "<html>page</html>");
    if (path == "/away") return redirect("https://example.com/secret");
    http::testing::LocalServer::respond(msg, 404, "text/plain", "");
  });
  // example.com is sent to the stand-in too: were it ever requested, the stand-in would see it.
  const std::string to = maps.url();
  // The setting maps host names to addresses as comma-joined host=address pairs. Three hosts share
  // one server, so `asked` holds paths without telling which host was meant.
  auto server = testing::OwnServer::start({{"functions-map-host-addresses",
                                            "maps.app.goo.gl=" + to + ",www.google.com=" + to +
                                                ",example.com=" + to}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";

  auto signup = server->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("pin")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  const std::string token = signup.json()["access_token"];

  // The stand-in answers on this thread's main loop while the call waits.
  auto call = [&](const Json& body, std::optional<std::string> bearer) {
    testing::HttpResult result;
    // Written by the calling thread and polled here, hence atomic. `result` is a plain object and
    // is read only after the join.
    std::atomic<bool> done = false;
    std::thread caller([&] {
      result = server->request("POST", "/functions/v1/resolve-pin-drop", body.dump(), bearer);
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, false);
    caller.join();
    return result;
  };

  const struct {
    const char* name;
    Json body;
    bool signedIn;
    int status;
    Json answer;
    std::vector<std::string> asked;
  } cases[] = {
      {"a chain to its last page",
       {{"url", "https://maps.app.goo.gl/short"}},
       true,
       200,
       {{"urls",
         {"https://www.google.com/maps/first",
          "https://www.google.com/maps/place/41.2,-87.3/data=!8m2!3d41.2!4d-87.3"}},
        {"body", "<html>page</html>"}},
       {"/short", "/maps/first", "/maps/place/41.2,-87.3/data=!8m2!3d41.2!4d-87.3"}},
      {"a redirect off the map hosts is reported, not followed",
       {{"url", "https://maps.app.goo.gl/away"}},
       true,
       200,
       {{"urls", {"https://example.com/secret"}}, {"body", ""}},
       {"/away"}},
      {"a link to another host is never requested",
       {{"url", "https://example.com/secret"}},
       true,
       200,
       {{"urls", Json::array()}, {"body", ""}},
       {}},
      {"no link", {{"link", "x"}}, true, 400, nullptr, {}},
      {"no sign-in", {{"url", "https://maps.app.goo.gl/short"}}, false, 401, nullptr, {}},
  };
  for (const auto& c : cases) {
    asked.clear();
    auto result = call(c.body, c.signedIn ? std::optional(token) : std::nullopt);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.body;
    // A null answer in the table means that only the status and the noted paths are checked, as in
    // the two refusals.
    if (!c.answer.is_null()) EXPECT_EQ(result.json(), c.answer) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

}  // namespace
}  // namespace backend::functions
