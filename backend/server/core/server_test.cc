// The server process against the local backend's database, with a server of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "backend/server/auth/testing/own_server.h"

namespace backend {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A worker whose schema reload fails tries again before its next request, instead of serving
// the old schema until the next reload notice.
TEST(Server, FailedSchemaReloadIsTriedAgain) {
  std::string tag = std::to_string(getpid());
  std::string pidFunction = "rt_backend_pid_" + tag, table = "rt_reload_retry_" + tag;
  const char* url = std::getenv("BALTRUNE_DATABASE_URL");
  if (!url || !*url) GTEST_SKIP() << "no local backend (run through scripts/test)";
  // Tells which database session is the worker's; known to the server from its start.
  Db(url).exec("create or replace function public." + pidFunction +
               "() returns int language sql as 'select pg_backend_pid()'");
  auto server = testing::OwnServer::start({{"workers", "1"}});
  ASSERT_TRUE(server);
  std::string key = server->serviceKey();
  auto pid = server->request("POST", "/rest/v1/rpc/" + pidFunction, "{}", key);
  ASSERT_EQ(pid.status, 200) << pid.body;

  server->db().exec("create table public." + table + " (id int)");
  // The worker's next statement, the reload's first, fails.
  server->db().exec("select pg_terminate_backend($1::int)", {pid.body});
  server->db().exec("notify pgrst, 'reload schema'");
  // Requests refused for their key touch no connection but reload first; wait for the failure.
  auto log = server->dataDir() / "server.log";
  for (int i = 0; i < 200 && count(readFile(log), "schema reload failed") == 0; ++i) {
    server->request("GET", "/rest/v1/" + table, "", std::nullopt, {{"apikey", "not-a-key"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(count(readFile(log), "schema reload failed"), 1u) << readFile(log);

  auto r = server->request("GET", "/rest/v1/" + table, "", key);
  EXPECT_EQ(r.status, 200) << r.body;
  server->db().exec("drop table public." + table);
  server->db().exec("drop function public." + pidFunction + "()");
  server->db().exec("notify pgrst, 'reload schema'");
}

}  // namespace
}  // namespace backend
