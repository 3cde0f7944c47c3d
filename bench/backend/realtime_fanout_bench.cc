// Realtime delivery through oskendel_backend, in one run:
// - a plain REST insert into a realtime table with no subscriber (the baseline);
// - the same insert with 1,000 subscribers of the table, half of them members of another
//   organization, timed until the last entitled subscriber has the row (the others must get
//   nothing); the cost per subscriber is printed;
// - one subscriber: delivery latency of 1,000 inserts, median and 99th percentile, beside the
//   plain write's own.
// Every subscriber is a user of its own, so each change is checked for 1,000 identities.
// Needs the local backend's BALTRUNE_* variables; without them it says so and exits.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/realtime/protocol.h"
#include "backend/server/realtime/websocket.h"
#include "backend/server/testing/test_backend.h"
#include "bench/bench_ratio.h"

namespace {

using Clock = std::chrono::steady_clock;
using backend::testing::BackendEnv;

// setUp puts odd-numbered users in organization B and even-numbered ones in A, so 1,000 gives 500
// entitled and 500 others. The text of the ratio in main repeats these two figures.
constexpr int kSubscribers = 1000;
// setUp spells this table's name out again in its SQL, so a rename has to be made in both places.
constexpr const char* kTable = "bench_rt_events";

std::optional<BackendEnv> env;
std::string orgA, orgB;

int connectTo(const std::string& url) {
  int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // Without this, Nagle's algorithm could hold back small requests and frames until earlier data
  // is acknowledged, and that wait would be counted in the measured times.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A stream socket may accept only part of the data, so the loop goes on from `done` until
// everything is sent. An interrupted call is repeated; any other failure returns false, perhaps
// with a part already sent.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a socket the peer has closed into an error return; the default
    // SIGPIPE would end the whole bench.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The service role's inserts over one keep-alive connection, answered without a body.
class Writer {
 public:
  Writer() : fd_(connectTo(env->url)) {}
  ~Writer() { close(fd_); }
  // Inserts a row of organization A whose body is `marker`; true on 201.
  bool insert(const std::string& marker) {
    // The JSON is joined by hand, so `marker` must hold nothing that needs escaping. Callers pass
    // "m" and a number, such as "m42", which markerIn later reads back out of the change frame.
    std::string body = R"({"organization_id":")" + orgA + R"(","body":")" + marker + "\"}";
    std::string request =
        std::string("POST /rest/v1/") + kTable +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + env->serviceKey +
        "\r\nAuthorization: Bearer " + env->serviceKey +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    if (fd_ < 0 || !writeAll(fd_, request)) return false;
    std::string buf;
    char chunk[4096];
    size_t headerEnd;
    while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
    auto cl = buf.find("Content-Length: ");
    // 16 is the length of "Content-Length: ", so the parse starts at the digits. An answer without
    // that header counts as having an empty body.
    size_t length = cl == std::string::npos ? 0 : std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
    // The answer is read to its end although its body is not used: bytes left in the socket would
    // be taken for the start of the next answer on this connection.
    while (buf.size() < headerEnd + 4 + length) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
    return buf.compare(0, 12, "HTTP/1.1 201") == 0;
  }

 private:
  int fd_;
};

// One websocket subscriber of the table's inserts, as its own user.
struct Subscriber {
  int fd = -1;
  bool entitled = false;
  std::string in;          // bytes not yet taken as frames
  // Starts below the first marker, 0, so that even that one counts as new in awaitAll.
  long long lastSeq = -1;  // the latest marker seen
  bool leaked = false;     // a change reached a subscriber that must not see it
  bool closed = false;
};

// Takes the complete server frames out of `s.in`; returns the text payloads.
void takeFrames(Subscriber& s, const std::function<void(std::string_view)>& onText) {
  // `pos` moves past one whole frame at a time, and the bytes used are erased once at the end. The
  // payloads handed to `onText` are views into `s.in`, so the callback must not change that buffer
  // or keep the view.
  size_t pos = 0;
  for (;;) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.in.data() + pos);
    size_t avail = s.in.size() - pos;
    if (avail < 2) break;
    int opcode = p[0] & 0x0f;
    size_t len = p[1] & 0x7f, head = 2;
    // A 7-bit length of 126 means the real length is in the next two bytes, high byte first: 0x01
    // 0x2c is 300, with the payload starting at byte 4. 127 means the next eight bytes hold it,
    // and the payload starts at byte 10.
    if (len == 126) {
      if (avail < 4) break;
      len = (size_t{p[2]} << 8) | p[3];
      head = 4;
    } else if (len == 127) {
      if (avail < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
      head = 10;
    }
    // A frame that has only partly arrived stays in `s.in` and is parsed again from its first byte
    // after the next read.
    if (avail < head + len) break;
    std::string_view payload(s.in.data() + pos + head, len);
    if (opcode == 0x1) onText(payload);
    if (opcode == 0x8) s.closed = true;
    pos += head + len;
  }
  s.in.erase(0, pos);
}

// The marker's number in a change frame, or -1.
long long markerIn(std::string_view text) {
  // Replies and other frames that carry no change give -1, which awaitAll skips.
  if (text.find("\"postgres_changes\"") == std::string_view::npos) return -1;
  auto at = text.find("\"body\":\"m");
  // A change whose body is no marker gives -2, not -1, so it still counts as a leak when it
  // reaches the other organization. For an entitled subscriber it alters nothing, since lastSeq
  // keeps the larger value.
  if (at == std::string_view::npos) return -2;
  // The 9 skips the matched text, up to and including the "m", so "body":"m42" is read from "42"
  // and the closing quote ends the number. The copy into a string gives atoll the terminator that
  // a view lacks.
  return std::atoll(std::string(text.substr(at + 9, 20)).c_str());
}

// Holds all subscribers' sockets and reads them on the calling thread through one epoll set. The
// constructor reports failure through `error`, so check that first; then, for each change, call
// expect, do the insert and call awaitAll.
class Pool {
 public:
  // Opens and joins `entitled` subscribers in organization A and `others` in B.
  Pool(const std::vector<backend::testing::TestUser>& a,
       const std::vector<backend::testing::TestUser>& b) {
    epoll_ = epoll_create1(0);
    lastHeartbeat_ = Clock::now();
    // Holds pointers into `a` and `b`, which are used only until the constructor returns; a
    // temporary vector as argument is therefore enough.
    std::vector<std::pair<const backend::testing::TestUser*, bool>> who;
    for (const auto& u : a) who.emplace_back(&u, true);
    for (const auto& u : b) who.emplace_back(&u, false);
    // Supplies the masking keys that WebSocket requires on client frames. The fixed seed gives the
    // same keys on each run.
    std::mt19937 random(7);
    for (auto& [user, entitled] : who) {
      auto s = std::make_unique<Subscriber>();
      s->entitled = entitled;
      s->fd = connectTo(env->url);
      if (s->fd < 0 || !handshake(*s)) {
        error = "websocket handshake failed";
        return;
      }
      // The number is the subscriber's place in `subs_`, so each one joins a topic of its own.
      std::string topic = "realtime:bench-" + std::to_string(subs_.size());
      base::Json payload = {
          {"config",
           {{"broadcast", {{"self", false}}},
            {"postgres_changes",
             base::Json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", kTable}}})}}},
          {"access_token", user->token}};
      std::string join = backend::realtime::encodeText("1", "1", topic, "phx_join", payload);
      if (!writeAll(s->fd, backend::ws::encodeClientFrame(backend::ws::Opcode::kText, join,
                                                          static_cast<uint32_t>(random())))) {
        error = "join not sent";
        return;
      }
      subs_.push_back(std::move(s));
    }
    // Joins are answered in any order across the workers: wait for all of them.
    size_t joined = 0;
    auto end = Clock::now() + std::chrono::seconds(120);
    for (auto& s : subs_) {
      // Replies that arrived before this registration are not lost: epoll is level-triggered here
      // and reports data already waiting in a socket.
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = s.get();
      epoll_ctl(epoll_, EPOLL_CTL_ADD, s->fd, &ev);
    }
    std::vector<bool> ok(subs_.size());
    while (joined < subs_.size() && Clock::now() < end && error.empty()) {
      pump(100, [&](Subscriber& s, std::string_view text) {
        // Heartbeats are sent on the topic "phoenix", so asking for the bench topic keeps their
        // replies from being counted as joins.
        if (text.find("\"phx_reply\"") != std::string_view::npos &&
            text.find("\"realtime:bench-") != std::string_view::npos) {
          if (text.find("\"status\":\"ok\"") == std::string_view::npos) {
            error = "join refused: " + std::string(text.substr(0, 300));
            return;
          }
          size_t i = index(s);
          // Counts each subscriber once, even if a second reply comes on its topic; otherwise
          // `joined` could reach the total while others are still waiting.
          if (!ok[i]) {
            ok[i] = true;
            ++joined;
          }
        }
      });
    }
    if (error.empty() && joined < subs_.size()) error = "not every subscriber was joined";
    lastHeartbeat_ = Clock::now();
  }
  ~Pool() {
    for (auto& s : subs_) close(s->fd);
    close(epoll_);
  }

  // Reads what has arrived (waiting up to `timeoutMs` for the first of it) and hands every text
  // frame on; keeps the sockets alive with heartbeats.
  template <typename F>
  void pump(int timeoutMs, F&& onText) {
    // Heartbeats go out only from here, so a pool that is not pumped sends none. One that falls
    // due during awaitAll is written to every socket within the measured time.
    if (Clock::now() - lastHeartbeat_ > std::chrono::seconds(15)) {
      std::string hb = backend::realtime::encodeText(nullptr, "hb", "phoenix", "heartbeat",
                                                     base::Json::object());
      for (auto& s : subs_)
        writeAll(s->fd, backend::ws::encodeClientFrame(backend::ws::Opcode::kText, hb, 0x1234abcd));
      lastHeartbeat_ = Clock::now();
    }
    epoll_event events[256];
    // One call serves at most 256 sockets and does one read of up to 64 KiB on each. What is left
    // over is reported again by the next call, so callers pump in a loop.
    int n = epoll_wait(epoll_, events, 256, timeoutMs);
    char chunk[65536];
    for (int i = 0; i < n; ++i) {
      auto& s = *static_cast<Subscriber*>(events[i].data.ptr);
      ssize_t got = read(s.fd, chunk, sizeof chunk);
      if (got <= 0) {
        s.closed = true;
        // A closed socket stays readable for ever; left in the set, it would wake every later wait
        // at once. awaitAll finds the `closed` mark and stops.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, s.fd, nullptr);
        continue;
      }
      s.in.append(chunk, static_cast<size_t>(got));
      takeFrames(s, [&](std::string_view text) { onText(s, text); });
    }
  }

  // Waits until every entitled subscriber has seen marker `seq`; false on a time-out, a leak or
  // a closed socket (then `error` says which).
  bool awaitAll(long long seq) {
    auto end = Clock::now() + std::chrono::seconds(30);
    while (pending_ > 0) {
      if (Clock::now() > end) {
        error = "a change did not reach every entitled subscriber";
        return false;
      }
      pump(50, [&](Subscriber& s, std::string_view text) {
        long long m = markerIn(text);
        if (m == -1) return;
        if (!s.entitled) {
          s.leaked = true;
          error = "a subscriber of the other organization received a change";
          return;
        }
        // Only the first sight of `seq` lowers the count, so a change delivered twice to one
        // subscriber cannot stand in for one that another is still missing.
        if (m == seq && s.lastSeq != seq) --pending_;
        s.lastSeq = std::max(s.lastSeq, m);
      });
      if (!error.empty()) return false;
      for (auto& s : subs_)
        if (s->closed) {
          error = "the server closed a subscriber";
          return false;
        }
    }
    return true;
  }
  // Call before the insert whose delivery awaitAll waits for.
  void expect() {
    pending_ = 0;
    // Adds the bool as 0 or 1; with the full pool this comes to 500.
    for (auto& s : subs_) pending_ += s->entitled;
  }

  std::string error;

 private:
  bool handshake(Subscriber& s) {
    std::string head = "GET /realtime/v1/websocket?apikey=" + env->anonKey +
                       "&vsn=2.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n";
    if (!writeAll(s.fd, head)) return false;
    char chunk[4096];
    while (s.in.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(s.fd, chunk, sizeof chunk);
      if (n <= 0) return false;
      s.in.append(chunk, static_cast<size_t>(n));
    }
    if (s.in.compare(0, 12, "HTTP/1.1 101") != 0) return false;
    // Only the HTTP head is dropped. Bytes after the blank line already belong to WebSocket frames
    // and stay for takeFrames.
    s.in.erase(0, s.in.find("\r\n\r\n") + 4);
    return true;
  }
  // A linear search, used only while joins are being answered and not in the timed deliveries.
  size_t index(const Subscriber& s) const {
    for (size_t i = 0; i < subs_.size(); ++i)
      if (subs_[i].get() == &s) return i;
    return 0;
  }

  int epoll_ = -1;
  std::vector<std::unique_ptr<Subscriber>> subs_;
  long long pending_ = 0;
  Clock::time_point lastHeartbeat_;
};

std::vector<backend::testing::TestUser> usersA, usersB;
// Shared by all the benchmarks and never reset, so no marker is used twice and awaitAll cannot
// take an earlier benchmark's row for its own.
long long nextSeq = 0;
double plainMicros = 0, fanOutMicros = 0;
std::vector<double> writeSamples, deliverySamples;  // milliseconds

void setUp() {
  backend::Db db(env->databaseUrl);
  db.exec("begin");
  // Held until the commit, so two runs started together cannot both find the table missing and
  // both create it.
  db.exec("select pg_advisory_xact_lock(727004)");
  if (db.exec("select to_regclass('public.bench_rt_events') is null").text(0, 0) == "t") {
    db.exec(
        "create table public.bench_rt_events (id bigint generated always as identity primary "
        "key, organization_id uuid not null references public.organizations (id) on delete "
        "cascade, body text not null)");
    db.exec("select app_private.enable_org_rls('public.bench_rt_events')");
    db.exec("select app_private.enable_realtime('public.bench_rt_events')");
  }
  db.exec("notify pgrst, 'reload schema'");
  db.exec("commit");
  std::string run = backend::testing::uniqueId("bench");
  orgA = backend::testing::createOrganization(db, "Fan-out A " + run);
  orgB = backend::testing::createOrganization(db, "Fan-out B " + run);
  for (int i = 0; i < kSubscribers; ++i) {
    auto u = backend::testing::createUser(db, *env);
    backend::testing::addMember(db, i % 2 ? orgB : orgA, u.id, "member");
    (i % 2 ? usersB : usersA).push_back(std::move(u));
  }
  Writer w;
  // The notification goes out with the commit, and the server may take it up a little later, so
  // the insert is tried up to 100 times, 50 ms apart. Its marker "m-1" reads as -1, which awaitAll
  // passes over.
  for (int i = 0; i < 100 && !w.insert("m-1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Takes a copy because it sorts. With 1,000 samples, 0.5 picks index 500 and 0.99 index 990; the
// min keeps p = 1 on the last sample.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_PlainInsert(benchmark::State& state) {
  Writer w;
  auto start = Clock::now();
  for (auto _ : state) {
    if (!w.insert("m" + std::to_string(nextSeq++))) state.SkipWithError("insert failed");
  }
  // Timed by hand besides the library's own figures, because main needs the mean after the run to
  // work out the cost per subscriber.
  plainMicros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                static_cast<double>(state.iterations());
}

void BM_FanOut(benchmark::State& state) {
  Pool pool(usersA, usersB);
  if (!pool.error.empty()) {
    state.SkipWithError(pool.error.c_str());
    return;
  }
  Writer w;
  auto start = Clock::now();
  for (auto _ : state) {
    long long seq = nextSeq++;
    // The change may reach subscribers before the insert is answered. It then waits in their
    // sockets, since nothing reads them until awaitAll.
    pool.expect();
    if (!w.insert("m" + std::to_string(seq))) {
      state.SkipWithError("insert failed");
      break;
    }
    if (!pool.awaitAll(seq)) {
      state.SkipWithError(pool.error.c_str());
      break;
    }
  }
  // The max keeps the divisor at 1 or more if an error ended the loop before an iteration was
  // counted.
  fanOutMicros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                 static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  // Changes still on their way to the other organization would show here.
  pool.pump(200, [&](Subscriber& s, std::string_view text) {
    if (!s.entitled && markerIn(text) != -1) state.SkipWithError("a change leaked");
  });
}

void BM_DeliveryLatency(benchmark::State& state) {
  Pool pool({usersA.front()}, {});
  if (!pool.error.empty()) {
    state.SkipWithError(pool.error.c_str());
    return;
  }
  Writer w;
  for (auto _ : state) {
    long long seq = nextSeq++;
    pool.expect();
    // Both samples start here, so delivery time includes the write. The socket is read only after
    // the insert's answer, so a delivery sample is never below its write sample.
    auto t0 = Clock::now();
    if (!w.insert("m" + std::to_string(seq))) {
      state.SkipWithError("insert failed");
      break;
    }
    auto t1 = Clock::now();
    if (!pool.awaitAll(seq)) {
      state.SkipWithError(pool.error.c_str());
      break;
    }
    auto t2 = Clock::now();
    writeSamples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    deliverySamples.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
  }
}

// The iteration counts and real time become part of the benchmarks' names, and main looks up
// "BM_FanOut/iterations:200/real_time"; a change here needs the same change there. Real time is
// used because most of the work is done in the server, outside this process's CPU time.
BENCHMARK(BM_PlainInsert)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_FanOut)->Iterations(200)->UseRealTime();
BENCHMARK(BM_DeliveryLatency)->Iterations(1000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  env = backend::testing::BackendEnv::fromEnvironment();
  if (!env) {
    std::printf(
        "realtime_fanout_bench: no local backend (run scripts/local-backend start and export "
        "BALTRUNE_BACKEND_URL, BALTRUNE_ANON_KEY, BALTRUNE_SERVICE_KEY, BALTRUNE_DATABASE_URL, "
        "BALTRUNE_JWT_SECRET)\n");
    return 0;
  }
  // A thousand sockets and then some.
  rlimit files{};
  // Raises the soft limit to the hard one, as far as a process may go without privileges. If that
  // is still too low for the pool, connectTo fails and the benchmark is skipped with an error.
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  setUp();
  benchmark::Initialize(&argc, argv);
  bench::runAndReport(
      {{"BM_FanOut/iterations:200/real_time", "BM_PlainInsert/iterations:1000/real_time", 20, false,
        false, "one insert to 1,000 subscribers, 500 entitled"}});
  // Either mean is still 0 if its benchmark did not run, for example under a filter. The extra
  // time is divided by all 1,000 subscribers, not only the 500 entitled: 10,000 us against 1,000
  // us gives 9.0 us each.
  if (fanOutMicros > 0 && plainMicros > 0)
    std::printf(
        "ratio fan-out cost per subscriber = %.1f us ((fan-out %.0f us - plain insert %.0f us) "
        "/ %d subscribers)\n",
        (fanOutMicros - plainMicros) / kSubscribers, fanOutMicros, plainMicros, kSubscribers);
  if (!deliverySamples.empty())
    std::printf(
        "ratio delivery latency to one subscriber over %zu changes: median %.2f ms, p99 %.2f ms "
        "(the plain write alone: median %.2f ms, p99 %.2f ms)\n",
        deliverySamples.size(), percentile(deliverySamples, 0.5), percentile(deliverySamples, 0.99),
        percentile(writeSamples, 0.5), percentile(writeSamples, 0.99));
  return 0;
}
