// REST reads of 20 rows through oskendel_backend over 1,000 kept-alive connections beside the
// same reads over 8, in one run: many clients must not cost the server its throughput, and no
// request may fail. One client thread drives all connections through epoll, so that the
// client's own cost does not grow with their number. Needs the local backend's BALTRUNE_*
// variables (scripts/local-backend start prints them); without them it says so and exits.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

std::optional<backend::testing::BackendEnv> env;

// Requests answered per timed iteration, whatever the number of connections.
constexpr long kRequestsPerIteration = 4000;

void setUpTable() {
  backend::Db db(env->databaseUrl);
  db.exec("begin");
  db.exec("select pg_advisory_xact_lock(727004)");
  db.exec(
      "create table if not exists public.bench_load_rows (id bigint primary key, "
      "label text not null, qty int not null)");
  db.exec(
      "insert into public.bench_load_rows select g, 'row ' || g, g % 13 "
      "from generate_series(1, 20) g on conflict (id) do nothing");
  db.exec("notify pgrst, 'reload schema'");
  db.exec("commit");
  backend::testing::HttpClient http(env->url);
  for (int i = 0; i < 100; ++i) {
    if (http.send("GET", "/rest/v1/bench_load_rows?limit=1", {{"apikey", env->serviceKey}})
            .status == 200)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Kept-alive connections, each with one request in flight at a time.
class ConnectionPool {
 public:
  ConnectionPool(const std::string& url, int count, std::string request)
      : request_(std::move(request)), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    conns_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ++failed;
        close(fd);
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      conns_[static_cast<size_t>(i)].fd = fd;
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
  }
  ~ConnectionPool() {
    for (auto& c : conns_)
      if (c.fd >= 0) close(c.fd);
    close(epoll_);
  }

  // Sends requests on every connection until `total` are answered; failures are counted.
  void run(long total) {
    long sent = 0, done = 0;
    for (auto& c : conns_)
      if (c.fd >= 0 && sent < total && send(c)) ++sent;
    epoll_event events[256];
    while (done < total && sent > done) {
      int n = epoll_wait(epoll_, events, 256, 30000);
      if (n <= 0) {
        failed += sent - done;  // no answer for 30 s
        return;
      }
      for (int k = 0; k < n; ++k) {
        Conn& c = conns_[events[k].data.u32];
        int status = readAnswer(c);
        if (status < 0) continue;  // not all of it yet
        ++done;
        if (status != 200) ++failed;
        if (c.fd >= 0 && sent < total && send(c)) ++sent;
      }
    }
  }

  long failed = 0;

 private:
  struct Conn {
    int fd = -1;
    std::string in;
  };

  bool send(Conn& c) {
    if (write(c.fd, request_.data(), request_.size()) == static_cast<ssize_t>(request_.size()))
      return true;
    ++failed;
    drop(c);
    return false;
  }

  void drop(Conn& c) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    c.fd = -1;
  }

  // The status once the whole answer is in (0 for a lost connection), else -1.
  int readAnswer(Conn& c) {
    char chunk[16384];
    ssize_t n = read(c.fd, chunk, sizeof chunk);
    if (n <= 0) {
      drop(c);
      return 0;
    }
    c.in.append(chunk, static_cast<size_t>(n));
    size_t headEnd = c.in.find("\r\n\r\n");
    if (headEnd == std::string::npos) return -1;
    auto cl = c.in.find("Content-Length: ");
    size_t length = cl == std::string::npos || cl > headEnd
                        ? 0
                        : std::strtoul(c.in.c_str() + cl + 16, nullptr, 10);
    if (c.in.size() < headEnd + 4 + length) return -1;
    int status = std::atoi(c.in.c_str() + 9);
    c.in.erase(0, headEnd + 4 + length);
    return status;
  }

  std::string request_;
  int epoll_;
  std::vector<Conn> conns_;
};

void BM_RestReadConnections(benchmark::State& state) {
  std::string request =
      "GET /rest/v1/bench_load_rows?select=id,label,qty&order=id.asc HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\napikey: " +
      env->serviceKey + "\r\nAuthorization: Bearer " + env->serviceKey + "\r\n\r\n";
  ConnectionPool pool(env->url, static_cast<int>(state.range(0)), request);
  for (auto _ : state) pool.run(kRequestsPerIteration);
  state.counters["failed"] = static_cast<double>(pool.failed);
  state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
  if (pool.failed > 0)
    state.SkipWithError((std::to_string(pool.failed) + " requests failed").c_str());
}

BENCHMARK(BM_RestReadConnections)->Arg(8)->Arg(1000)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "rest_connections_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  // A thousand sockets, and the server's as many again when it runs in this session.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  setUpTable();
  benchmark::Initialize(&argc, argv);
  // Throughput at 1,000 connections as a share of throughput at 8: time at 8 / time at 1,000.
  return bench::runAndReport({{"BM_RestReadConnections/8/min_time:3.000/real_time",
                               "BM_RestReadConnections/1000/min_time:3.000/real_time", 0.8, true,
                               false, "no failed request allowed"}});
}
