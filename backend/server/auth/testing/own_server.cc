/*
 * Starts the backend program as a child process with a temporary folder and a generated
 * configuration, then talks to it over HTTP and to its database directly. start() writes the
 * settings, forks, waits for the file in which the child reports its port, and only then signs the
 * two keys and opens the database connection. request() and sql() rely on that finished state. The
 * destructor stops the child and then deletes the folder, which holds the configuration, the log
 * and the data.
 */
#include "backend/server/auth/testing/own_server.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/jwt.h"
#include "base/testing/build_paths.h"

namespace backend::testing {

namespace fs = std::filesystem;

base::Json HttpResult::json() const {
  return base::Json::parse(body, nullptr, false);
}

std::string HttpResult::header(const std::string& lowerName) const {
  // Names were lower-cased when stored, so a name with capitals finds nothing. A missing header
  // looks the same as an empty one.
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string uniqueEmail(const std::string& tag) {
  // Hashing turns the token into lower-case hex, so the address has no capitals or underscores
  // from base64url. Sixteen hex digits keep 64 bits, enough to keep tests on a shared database
  // apart.
  return tag + "-" + auth::sha256Hex(auth::randomToken(16)).substr(0, 16) + "@example.com";
}

std::unique_ptr<OwnServer> OwnServer::start(
    const std::map<std::string, std::string>& extraSettings, long long fileSizeLimit) {
  const char* dbUrl = std::getenv("BALTRUNE_DATABASE_URL");
  const char* secret = std::getenv("BALTRUNE_JWT_SECRET");
  if (!dbUrl || !*dbUrl || !secret || !*secret) return nullptr;
  // From here the destructor cleans up on every early return. The constructor is private, so
  // make_unique could not call it.
  std::unique_ptr<OwnServer> s(new OwnServer());
  s->secret_ = secret;
  // mkdtemp replaces the X characters in place and so needs a writable array.
  char tmpl[] = "/tmp/baltrune-own-server.XXXXXX";
  s->dir_ = mkdtemp(tmpl);
  fs::path portFile = s->dir_ / "port";
  {
    // The enclosing block closes the stream, so the whole configuration is on disk before the
    // child reads it.
    std::ofstream conf(s->dir_ / "backend.conf");
    conf << "db-url = " << dbUrl << "\njwt-secret = " << secret
         << "\nserver-host = 127.0.0.1\nserver-port = 0\n"
         << "server-port-file = " << portFile.string()
         << "\ndata-dir = " << (s->dir_ / "files").string() << "\nworkers = 2\n";
    // The whole test run signs up from this address into one database, so the per-address
    // counts are shared with every other test; a test of the limits sets its own.
    std::map<std::string, std::string> settings;
    for (const char* flow : {"sign-in", "sign-up", "recover", "otp", "factor"})
      settings[std::string("auth-rate-limit-") + flow + "-address"] = "100000";
    // The same database for every test: scheduled work is run by a test for its own organization.
    settings["scheduler"] = "off";
    // The caller's settings go in last and replace the defaults above, for example a lower sign-up
    // limit.
    for (const auto& [k, v] : extraSettings) settings[k] = v;
    for (const auto& [k, v] : settings) conf << k << " = " << v << "\n";
  }
  std::string program = base::testing::buildPath(BALTRUNE_BACKEND_PROGRAM);
  std::string config = (s->dir_ / "backend.conf").string();
  std::string log = (s->dir_ / "server.log").string();
  pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    if (fileSizeLimit > 0) {
      // A write past the limit then fails with EFBIG instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limit are equal, so the program cannot raise it again without privileges.
      // The limit and the ignored signal both survive execl.
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(program.c_str(), program.c_str(), "--config", config.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the test process.
    _exit(127);
  }
  s->pid_ = pid;
  // Port 0 lets the system choose a free port, which is known only once the file appears. The wait
  // ends after 300 rounds of 50 ms, about 15 seconds.
  for (int i = 0; i < 300 && !fs::exists(portFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(
      std::chrono::milliseconds(50));  // the port file is written, then closed
  std::ifstream pf(portFile);
  std::string port;
  pf >> port;
  // Without a port the start counts as failed; returning destroys s, which stops the child if
  // there is one.
  if (port.empty()) return nullptr;
  s->url_ = "http://127.0.0.1:" + port;
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // Both keys are signed with the secret written to the configuration and expire after an hour.
  s->anonKey_ = jwt::sign({{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, secret);
  s->serviceKey_ = jwt::sign({{"role", "service_role"}, {"iat", now}, {"exp", now + 3600}}, secret);
  s->db_ = std::make_unique<Db>(dbUrl);
  return s;
}

OwnServer::~OwnServer() {
  // The check matters beyond tidiness: after a failed fork pid_ is -1, and kill with -1 would
  // signal every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the child to end, without a time limit, so it no longer writes to the folder
    // removed below.
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

HttpResult OwnServer::request(const std::string& method, const std::string& path,
                              const std::string& body, const std::optional<std::string>& bearer,
                              std::vector<std::pair<std::string, std::string>> headers) {
  SoupSession* session = soup_session_new();
  SoupMessage* msg = soup_message_new(method.c_str(), (url_ + path).c_str());
  HttpResult result;
  // An address that cannot be parsed gives no message; the caller sees status 0.
  if (!msg) {
    g_object_unref(session);
    return result;
  }
  // A redirect is returned as the answer itself, so a test can look at its status and Location.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* h = soup_message_get_request_headers(msg);
  soup_message_headers_replace(h, "apikey", anonKey_.c_str());
  if (bearer) soup_message_headers_replace(h, "Authorization", ("Bearer " + *bearer).c_str());
  bool typed = false;
  // These come after the defaults and replace them, so a caller can send another apikey or
  // Authorization.
  for (const auto& [k, v] : headers) {
    soup_message_headers_replace(h, k.c_str(), v.c_str());
    typed = typed || g_ascii_strcasecmp(k.c_str(), "content-type") == 0;
  }
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    // A null type keeps the Content-Type the caller set; otherwise the body goes out as JSON.
    soup_message_set_request_body_from_bytes(msg, typed ? nullptr : "application/json", bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* response = soup_session_send_and_read(session, msg, nullptr, &error);
  if (response) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(response, &size));
    result.body.assign(data ? data : "", size);
    g_bytes_unref(response);
  }
  if (error) g_error_free(error);
  // If the connection failed, no status was received and this stays 0, with an empty body.
  result.status = static_cast<int>(soup_message_get_status(msg));
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    // When a header name is repeated, the last value wins.
    result.headers[lower] = value;
  }
  g_object_unref(msg);
  g_object_unref(session);
  return result;
}

base::Json OwnServer::sql(const std::string& statement, const std::vector<Param>& params) {
  return queryJson(*db_, statement, params);
}

}  // namespace backend::testing
