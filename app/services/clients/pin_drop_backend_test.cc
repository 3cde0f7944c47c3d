// A short map link whose own requests time out, against a backend of our own: the device waits
// its 8 seconds for the headers, then asks the backend's "resolve-pin-drop", whose pin is the
// answer; when that call fails too there is none.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/pin_drop.h"
#include "backend/server/auth/testing/own_server.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using backend::testing::OwnServer;
using http::testing::LocalServer;

TEST(PinDropBackendTest, ATimedOutShortLinkAsksTheBackendWhoseFailureGivesNone) {
  // What the device asks never answers.
  std::vector<std::string> deviceAsked;
  LocalServer silent([&](SoupServerMessage* msg, const std::string& path) {
    deviceAsked.push_back(path + " " + LocalServer::header(msg, "User-Agent"));
    silent.hold(msg);  // no headers ever come
  });
  // The same short link seen from the backend redirects to a place.
  LocalServer maps([](SoupServerMessage* msg, const std::string& path) {
    if (path == "/ok") {
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                   "https://www.google.com/maps/place/41.2,-87.3");
      return LocalServer::respond(msg, 302, "text/plain", "moved");
    }
    LocalServer::respond(msg, 200, "text/html", "<html>no place here</html>");
  });
  auto server =
      OwnServer::start({{"functions-map-host-addresses",
                         "maps.app.goo.gl=" + maps.url() + ",www.google.com=" + maps.url()}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  PinDrop::hostAddresses()["maps.app.goo.gl"] = silent.url();

  const std::string email = backend::testing::uniqueEmail("pin-drop");
  auto signup = server->request("POST", "/auth/v1/signup",
                                base::Json{{"email", email}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  SupaLoom::reinitialize(server->anonKey(), server->url());
  base::runUntil(SupaLoom::client()->auth().signInWithPassword(email, "pass-word-1"));

  auto& clock = base::Clock::current();
  const auto started = clock.monotonicMicros();
  const auto pin = base::runUntil(PinDrop::resolve("Here: https://maps.app.goo.gl/ok"));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->coordinateText(), "41.20000, -87.30000");
  EXPECT_GE(clock.monotonicMicros() - started, 8'000'000);
  ASSERT_EQ(deviceAsked.size(), 1u);
  EXPECT_EQ(deviceAsked[0].rfind("/ok Mozilla/5.0 (iPhone;", 0), 0u) << deviceAsked[0];

  // Signed out, the backend refuses to follow the link.
  base::runUntil(SupaLoom::client()->auth().signOut());
  EXPECT_EQ(base::runUntil(PinDrop::resolve("https://maps.app.goo.gl/ok")), std::nullopt);
  EXPECT_EQ(deviceAsked.size(), 2u);

  PinDrop::hostAddresses().erase("maps.app.goo.gl");
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
