#include "app/backend/supabase/supa_loom.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using http::testing::LocalServer;

// Replacing the client ends the old one: its requests in flight fail instead of answering late.
TEST(SupaLoomTest, ReinitializeDisposesTheClientItReplaces) {
  std::vector<std::string> infos;
  LocalServer server([&](SoupServerMessage* msg, const std::string&) {
    infos.push_back(LocalServer::header(msg, "X-Client-Info"));
    server.hold(msg);
  });
  SupaLoom::reinitialize("anon", server.url());
  auto first = SupaLoom::client();
  auto pending = first->from("jobs").select("*").list();
  while (infos.empty()) g_main_context_iteration(nullptr, TRUE);

  SupaLoom::reinitialize("anon", server.url());
  EXPECT_NE(SupaLoom::client(), first);
  EXPECT_ANY_THROW(base::runUntil(pending));
  EXPECT_EQ(infos, std::vector<std::string>{"baltrune"});

  SupaLoom::dispose();
  EXPECT_FALSE(SupaLoom::isInitialized());
  EXPECT_THROW(SupaLoom::client(), std::logic_error);
  SupaLoom::dispose();  // nothing to dispose: no effect
}

}  // namespace
}  // namespace app
