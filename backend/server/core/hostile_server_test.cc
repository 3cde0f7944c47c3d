// The server under hostile input and lost parts: deep JSON and selects, dying workers, a lost
// database session, runaway queries. Each runs a server of its own on the local backend's database.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "backend/server/auth/testing/own_server.h"
#include "base/testing/build_paths.h"

namespace backend {
namespace {

namespace fs = std::filesystem;
using base::Json;
using testing::OwnServer;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server process started by `server` (a child of this test whose command line names its
// folder), and the worker processes under it.
pid_t serverPid(OwnServer& server) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = readFile(entry.path() / "cmdline");
    std::string stat = readFile(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    std::sscanf(stat.c_str() + close + 2, "%*c %d", &ppid);
    if (ppid == getpid() && cmdline.find(server.dataDir().string()) != std::string::npos)
      return static_cast<pid_t>(std::stoi(name));
  }
  return -1;
}

std::vector<pid_t> workerPids(pid_t server) {
  std::string path =
      "/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children";
  std::istringstream in(readFile(path));
  std::vector<pid_t> pids;
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

std::string nested(int depth, const std::string& open, const std::string& close,
                   const std::string& inner = "1") {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

std::string base64Url(const std::string& in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out.push_back(table[(val >> bits) & 0x3F]);
      bits -= 6;
    }
  }
  if (bits > -6) out.push_back(table[((val << 8) >> (bits + 8)) & 0x3F]);
  return out;
}

// Waits until the server's workers have `name` in their catalog (after a reload notice).
void awaitInCatalog(OwnServer& server, const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    server.db().exec("notify pgrst, 'reload schema'");
    if (server.request("GET", path, "", server.serviceKey()).status != 404) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Nesting thousands of levels deep in any body, in a token, a select or a logic tree is refused
// with 400 (401 for the token); afterwards, and after eight more such requests, the server answers.
TEST(HostileInput, DeepNestingIsRefusedAndTheServerStillAnswers) {
  auto server = OwnServer::start({});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  std::string email = testing::uniqueEmail("deep");
  auto signup = server->request("POST", "/auth/v1/signup",
                                Json{{"email", email}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  std::string userToken = signup.json()["access_token"];
  std::string service = server->serviceKey();

  std::string deepArray = nested(100000, "[", "]");
  std::string deepObject = "{\"x\":" + nested(100000, "{\"a\":", "}") + "}";
  std::string deepSignup = "{\"email\":\"" + testing::uniqueEmail("deeper") +
                           "\",\"password\":\"pass-word-1\",\"data\":{\"x\":" + deepArray + "}}";
  std::string deepToken = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
                          base64Url("{\"role\":\"anon\",\"x\":" + nested(20000, "[", "]") + "}") +
                          ".c2ln";
  struct Case {
    const char* what;
    std::string method, path, body;
    std::optional<std::string> bearer;
    int status;
  };
  const Case cases[] = {
      {"sign-up data", "POST", "/auth/v1/signup", deepSignup, std::nullopt, 400},
      {"user update", "PUT", "/auth/v1/user", "{\"data\":" + deepObject + "}", userToken, 400},
      {"insert", "POST", "/rest/v1/organizations", deepArray, service, 400},
      {"update", "PATCH", "/rest/v1/organizations?id=eq.0", deepObject, service, 400},
      {"procedure", "POST", "/rest/v1/rpc/is_org_member", deepObject, service, 400},
      {"function", "POST", "/functions/v1/create-github-issue", deepObject, userToken, 400},
      {"select", "GET", "/rest/v1/organizations?select=" + nested(20000, "a(", ")", "id"), "",
       service, 400},
      {"logic tree", "GET",
       "/rest/v1/organizations?select=id&or=(" + nested(10000, "and(", ")", "id.is.null") + ")", "",
       service, 400},
      {"token", "GET", "/rest/v1/organizations?select=id", "", deepToken, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = server->request(c.method, c.path, c.body, c.bearer);
    EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
  }
  for (int i = 0; i < 8; ++i) server->request("POST", "/auth/v1/signup", deepSignup);
  auto read = server->request("GET", "/rest/v1/organizations?select=id&limit=1", "", service);
  EXPECT_EQ(read.status, 200) << read.body;
}

// Workers killed outright are started again; a connection that comes meanwhile waits for one
// instead of going to a dead worker and getting no answer.
TEST(WorkerSupervision, KilledWorkersAreReplaced) {
  auto server = OwnServer::start({{"workers", "2"}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  pid_t pid = serverPid(*server);
  ASSERT_GT(pid, 0);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto workers = workerPids(pid);
    ASSERT_EQ(workers.size(), 2u);
    for (pid_t w : workers) kill(w, SIGKILL);
    for (int i = 0; i < 3; ++i) {
      auto r = server->request("GET", "/rest/v1/organizations?select=id&limit=1", "",
                               server->serviceKey());
      EXPECT_EQ(r.status, 200) << r.body;
    }
    auto after = workerPids(pid);
    for (pid_t w : workers) EXPECT_EQ(std::count(after.begin(), after.end(), w), 0);
  }
  EXPECT_NE(readFile(server->dataDir() / "server.log").find("restarting"), std::string::npos);
}

// The listen queue is as long as the system allows: a burst of a thousand connections is not
// dropped by the kernel while the acceptor catches up.
TEST(WorkerSupervision, ListenQueueIsTheSystemMaximum) {
  auto server = OwnServer::start({});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  std::string port = server->url().substr(server->url().rfind(':') + 1);
  FILE* ss = popen(("ss -Hltn 'sport = :" + port + "'").c_str(), "r");
  ASSERT_TRUE(ss);
  char line[512] = "";
  std::string out;
  while (std::fgets(line, sizeof line, ss)) out += line;
  pclose(ss);
  std::istringstream fields(out);
  std::string state, recvQ, sendQ;
  fields >> state >> recvQ >> sendQ;
  ASSERT_EQ(state, "LISTEN") << out;
  EXPECT_EQ(sendQ, std::to_string(std::stoi(readFile("/proc/sys/net/core/somaxconn")))) << out;
}

// A database that cannot be reached is a 503 whose body says so without the database's address.
TEST(DatabaseLoss, ServiceUnavailableNamesNoAddress) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), len), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string deadPort = std::to_string(ntohs(addr.sin_port));
  close(probe);  // nothing listens there now
  auto server = OwnServer::start(
      {{"db-url", "postgresql://postgres:secret@127.0.0.1:" + deadPort + "/baltrune"}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  for (const char* path : {"/rest/v1/organizations?select=id", "/storage/v1/bucket"}) {
    SCOPED_TRACE(path);
    auto r = server->request("GET", path, "", server->serviceKey());
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_EQ(r.body.find("127.0.0.1"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find(deadPort), std::string::npos) << r.body;
  }
}

// When the session that listens for reload notices is lost (the database restarted), the
// server opens it again, and a notice sent after that reloads the schema.
TEST(DatabaseLoss, ReloadNoticesWorkAfterTheSessionIsLost) {
  auto server = OwnServer::start({{"workers", "1"}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  pid_t pid = serverPid(*server);
  std::string appName = "oskendel_backend listen " + std::to_string(pid);
  // The session that listens, once there is exactly one (a terminated one may linger a moment).
  auto listener = [&] {
    auto r = server->db().exec(
        "select pid from pg_stat_activity where application_name = $1 and "
        "query = 'LISTEN pgrst' and state = 'idle'",
        {appName});
    return r.rows() == 1 ? std::string(r.text(0, 0)) : std::string();
  };
  auto await = [&](const std::string& other) {
    std::string seen = listener();
    for (int i = 0; i < 200 && (seen.empty() || seen == other); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = listener();
    }
    return seen == other ? std::string() : seen;
  };
  std::string first = await("");
  ASSERT_FALSE(first.empty());
  server->db().exec("select pg_terminate_backend($1::int)", {first});
  ASSERT_FALSE(await(first).empty());
  std::string table = "rt_relisten_" + std::to_string(getpid());
  // The reload of the reconnection is done before the table exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server->request("GET", "/rest/v1/" + table, "", server->serviceKey()).status, 404);
  server->db().exec("create table public." + table + " (id int)");
  server->db().exec("notify pgrst, 'reload schema'");
  int status = 0;
  for (int i = 0; i < 200 && status != 200; ++i) {
    status = server->request("GET", "/rest/v1/" + table, "", server->serviceKey()).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
  server->db().exec("drop table public." + table);
}

// Each role's statements have a time limit (settings), ending in the database's own error; an
// answer over the size limit is refused.
TEST(QueryCost, StatementTimeoutPerRoleAndResponseSizeCap) {
  auto server = OwnServer::start({{"statement-timeout-anon", "200"},
                                  {"statement-timeout-authenticated", "20000"},
                                  {"max-response-bytes", "2000"}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  std::string tag = std::to_string(getpid());
  std::string sleepFn = "rt_sleep_" + tag, textFn = "rt_text_" + tag;
  server->db().exec("create or replace function public." + sleepFn +
                    "(s float8) returns int language sql as 'select 1 from pg_sleep(s)'");
  server->db().exec("create or replace function public." + textFn +
                    "(n int) returns text language sql as 'select repeat(''x'', n)'");
  server->db().exec("grant execute on function public." + sleepFn + "(float8), public." + textFn +
                    "(int) to anon");
  awaitInCatalog(*server, "/rest/v1/rpc/" + textFn + "?n=1");
  // The embed that multiplies rows at each level: 40 clients give 64,000 ids at the bottom.
  std::string org = server
                        ->sql(
                            "insert into public.organizations (name) values ('rt cost') "
                            "returning to_json(id)")
                        .get<std::string>();
  server->db().exec(
      "insert into public.clients (organization_id, client_id) select $1::uuid, "
      "$2 || g from generate_series(1, 40) g",
      {org, "rt-cost-" + tag + "-"});
  std::string multiplying =
      "/rest/v1/organizations?id=eq." + org +
      "&select=id,clients(id,organizations(id,clients(id,organizations(id,clients(id)))))";
  auto signup = server->request(
      "POST", "/auth/v1/signup",
      Json{{"email", testing::uniqueEmail("cost")}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  std::string user = signup.json()["access_token"];
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> bearer;
    int status;
    std::string code;
  };
  const Case cases[] = {
      {"anon, quick", "/rest/v1/rpc/" + sleepFn + "?s=0", std::nullopt, 200, ""},
      {"anon, past its limit", "/rest/v1/rpc/" + sleepFn + "?s=1.5", std::nullopt, 500, "57014"},
      {"user, within its limit", "/rest/v1/rpc/" + sleepFn + "?s=1.5", user, 200, ""},
      {"small answer", "/rest/v1/rpc/" + textFn + "?n=100", std::nullopt, 200, ""},
      {"answer over the cap", "/rest/v1/rpc/" + textFn + "?n=5000", std::nullopt, 413, "54000"},
      {"multiplying embeds", multiplying, server->serviceKey(), 413, "54000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = server->request("GET", c.path, "", c.bearer);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (!c.code.empty()) EXPECT_EQ(r.json().value("code", ""), c.code) << r.body;
  }
  auto expired = server->request("GET", "/rest/v1/rpc/" + sleepFn + "?s=1.5");
  EXPECT_EQ(expired.json().value("message", ""), "canceling statement due to statement timeout");
  server->db().exec("delete from public.organizations where id = $1::uuid", {org});
  server->db().exec("drop function public." + sleepFn + "(float8)");
  server->db().exec("drop function public." + textFn + "(int)");
  server->db().exec("notify pgrst, 'reload schema'");
}

// A kept-alive connection of the test's own: requests go out and answers are read one by one.
class RawConnection {
 public:
  explicit RawConnection(const std::string& url) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }
  void send(const std::string& method, const std::string& path, const std::string& key) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                    "\r\nAuthorization: Bearer " + key +
                    "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    if (fd_ >= 0) (void)!write(fd_, r.data(), r.size());
  }
  // The next answer's status and body; status 0 when none comes within `waitMs`.
  std::pair<int, std::string> answer(int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      size_t end = in_.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto cl = in_.find("Content-Length: ");
        size_t length = cl < end ? std::stoul(in_.substr(cl + 16)) : 0;
        if (in_.size() >= end + 4 + length) {
          std::pair<int, std::string> out{std::stoi(in_.substr(9, 3)), in_.substr(end + 4, length)};
          in_.erase(0, end + 4 + length);
          return out;
        }
      }
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      pollfd p{fd_, POLLIN, 0};
      if (fd_ < 0 || left <= 0 || poll(&p, 1, left) <= 0) return {0, ""};
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return {0, ""};
      in_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string in_;
};

// A request that waits (here on a lock the test holds) does not hold up the other connections of
// its worker: they are served elsewhere meanwhile, and the waiting one is answered in the end.
TEST(QueryCost, SlowRequestDoesNotHoldUpItsWorkersOtherConnections) {
  auto server = OwnServer::start({{"workers", "2"}});
  if (!server) GTEST_SKIP() << "no local backend (run through scripts/test)";
  std::string tag = std::to_string(getpid());
  std::string pidFn = "rt_session_" + tag, waitFn = "rt_wait_" + tag;
  long long lockKey = 727100 + getpid() % 1000;
  server->db().exec("create or replace function public." + pidFn +
                    "() returns int language sql as 'select pg_backend_pid()'");
  server->db().exec("create or replace function public." + waitFn +
                    "() returns int language sql as 'select 1 from pg_advisory_xact_lock(" +
                    std::to_string(lockKey) + ")'");
  awaitInCatalog(*server, "/rest/v1/rpc/" + pidFn);
  std::string key = server->serviceKey();
  // Connections until two share a worker (the same database session answers both).
  std::vector<std::unique_ptr<RawConnection>> conns;
  std::map<std::string, std::vector<RawConnection*>> byWorker;
  std::vector<RawConnection*> pair;
  for (int i = 0; i < 8 && pair.empty(); ++i) {
    conns.push_back(std::make_unique<RawConnection>(server->url()));
    conns.back()->send("POST", "/rest/v1/rpc/" + pidFn, key);
    auto [status, body] = conns.back()->answer(20000);
    ASSERT_EQ(status, 200) << body;
    auto& same = byWorker[body];
    same.push_back(conns.back().get());
    if (same.size() == 2) pair = same;
  }
  ASSERT_EQ(pair.size(), 2u);

  Db holder(std::getenv("BALTRUNE_DATABASE_URL"));
  holder.exec("select pg_advisory_lock($1::bigint)", {std::to_string(lockKey)});
  pair[0]->send("POST", "/rest/v1/rpc/" + waitFn, key);
  pair[1]->send("GET", "/rest/v1/organizations?select=id&limit=1", key);
  auto quick = pair[1]->answer(20000);
  EXPECT_EQ(quick.first, 200) << quick.second;
  EXPECT_EQ(pair[0]->answer(0).first, 0);  // still waiting
  holder.exec("select pg_advisory_unlock($1::bigint)", {std::to_string(lockKey)});
  auto slow = pair[0]->answer(20000);
  EXPECT_EQ(slow.first, 200) << slow.second;

  server->db().exec("drop function public." + pidFn + "()");
  server->db().exec("drop function public." + waitFn + "()");
  server->db().exec("notify pgrst, 'reload schema'");
}

// `start` prints the keys only once the server answers its health check: a program that listens
// (here: says it does) but never answers makes it fail, and is stopped.
TEST(LocalBackendScript, StartFailsWhenTheServerDoesNotAnswer) {
  if (!std::getenv("BALTRUNE_DATABASE_URL")) GTEST_SKIP() << "no local backend (scripts/test)";
  char tmpl[] = "/tmp/baltrune-start-check.XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  // The database's own user (when the test runs as root) passes through to its cluster.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::path fake = dir / "fake_server";
  {
    std::ofstream out(fake);
    out << "#!/usr/bin/env bash\n"
           "if [ \"${3:-}\" = --mint ]; then echo not-a-key; exit 0; fi\n"
           "echo $$ >\"$(dirname \"$2\")/fake.pid\"\n"
           "sed -n 's/^server-port-file = //p' \"$2\" | { read -r f; echo 1 >\"$f\"; }\n"
           "exec sleep 300\n";
  }
  fs::permissions(fake, fs::perms::owner_all);
  fs::path data = dir / "backend";
  // Whatever the outcome: the script's cluster and the folder go.
  struct Cleanup {
    fs::path dir, data;
    ~Cleanup() {
      std::string cluster = readFile(data / "cluster.path");
      std::system(("BALTRUNE_BACKEND_DIR='" + data.string() + "' bash '" +
                   base::testing::sourcePath("scripts/local-backend") + "' stop >/dev/null 2>&1")
                      .c_str());
      std::error_code ignored;
      if (!cluster.empty()) fs::remove_all(cluster.substr(0, cluster.find('\n')), ignored);
      fs::remove_all(dir, ignored);
    }
  } cleanup{dir, data};
  std::string command = "cd '" + base::testing::sourceDir() + "' && BALTRUNE_BACKEND_DIR='" +
                        data.string() + "' BALTRUNE_BACKEND_BIN='" + fake.string() +
                        "' BALTRUNE_BACKEND_START_TIMEOUT=3 bash scripts/local-backend start "
                        "2>'" +
                        (dir / "start.err").string() + "'";
  FILE* start = popen(command.c_str(), "r");
  ASSERT_TRUE(start);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, start)) out += buf;
  int status = pclose(start);
  EXPECT_NE(WEXITSTATUS(status), 0) << out << readFile(dir / "start.err");
  EXPECT_EQ(out.find("ANON_KEY="), std::string::npos) << out;
  EXPECT_NE(readFile(dir / "start.err").find("does not answer"), std::string::npos)
      << readFile(dir / "start.err");
  std::string fakePid = readFile(data / "fake.pid");
  ASSERT_FALSE(fakePid.empty());
  std::string state = readFile("/proc/" + std::to_string(std::stoi(fakePid)) + "/stat");
  EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

}  // namespace
}  // namespace backend
