/*
 * Drives ConnectionLoop from the client end of a socket pair, in one thread: a test writes raw
 * request bytes, runs the loop for a few rounds and then reads what came back. The handler records
 * each request it gets in `seen` and answers with the path and body, so a test can check both what
 * was sent and what was taken. Bytes written stay in the socket until pump() or runOnce() is
 * called, so each check on an answer needs one of these first. The time-out tests sleep in real
 * time between rounds.
 */
#include "backend/server/core/http_conn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace backend::http {
namespace {

// A loop with one connection over a socket pair; the test is the client.
class LoopTest : public ::testing::Test {
 protected:
  // Can be called again within a test: the old client end is closed, then a new loop replaces the
  // old one and gets a fresh pair. `seen` is not cleared, so it goes on counting across starts.
  void start(LoopOptions options = {}) {
    if (client >= 0) close(client);
    loop = std::make_unique<ConnectionLoop>(options, [this](Request& r) {
      // Recorded before the throw below, so a request whose handler fails is in `seen` too.
      seen.push_back(r);
      if (r.path == "/throw") throw std::runtime_error("boom");
      Response res;
      res.body = r.path == "/big" ? std::string(64 * 1024, 'b') : "answer:" + r.path + ":" + r.body;
      return res;
    });
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client = pair[0];
    // Without this, received() would hang in read() once the answers sent so far are used up.
    fcntl(client, F_SETFL, O_NONBLOCK);
    // The loop owns this end from here on; the fixture closes only `client`.
    loop->adopt(pair[1]);
  }
  void TearDown() override {
    if (client >= 0) close(client);
  }
  void send(const std::string& s) {
    ASSERT_EQ(write(client, s.data(), s.size()), (ssize_t)s.size());
  }
  // The zero time-out means that a round does not wait for events, so time passes only where a
  // test sleeps.
  void pump(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) loop->runOnce(std::chrono::milliseconds(0));
  }
  // What the server sent so far; `closed` tells whether it closed its side.
  std::string received(bool* closed = nullptr) {
    std::string out;
    char buf[4096];
    bool eof = false;
    for (;;) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, n);
        continue;
      }
      // A read of 0 means the server closed its side; -1 ends the loop as well but only says that
      // nothing more is there now.
      eof = n == 0;
      break;
    }
    if (closed) *closed = eof;
    return out;
  }
  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  }

  std::unique_ptr<ConnectionLoop> loop;
  std::vector<Request> seen;
  int client = -1;
};

TEST_F(LoopTest, KeepsAliveAnswersPipelinedRequestsInOrderAndClosesWhenAsked) {
  start();
  send("GET /one HTTP/1.1\r\n\r\nPOST /two HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
  pump();
  bool closed;
  std::string out = received(&closed);
  EXPECT_FALSE(closed);
  size_t one = out.find("answer:/one:"), two = out.find("answer:/two:x");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  // "answer:/one:" has 12 bytes and "answer:/two:x" 13, so exactly one answer carries this length.
  EXPECT_EQ(count(out, "Content-Length: 12\r\n"), 1);
  EXPECT_EQ(count(out, "Connection: keep-alive"), 2);

  // The GET behind "Connection: close" arrives in the same write but must not reach the handler,
  // which is why `seen` stops at 3.
  send("HEAD /three HTTP/1.1\r\nConnection: close\r\n\r\nGET /ignored HTTP/1.1\r\n\r\n");
  pump();
  out = received(&closed);
  EXPECT_NE(out.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(out.find("Content-Length: 14\r\n"), std::string::npos);  // "answer:/three:", unsent
  EXPECT_EQ(out.find("answer:"), std::string::npos);
  EXPECT_TRUE(closed);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(LoopTest, AClientThatDoesNotReadIsNotAnsweredWithoutEnd) {
  start();
  std::string requests;
  // The 200 requests take only 4200 bytes, while their answers come to 12.5 MiB, so it is the
  // unread answers that hold the loop back.
  for (int i = 0; i < 200; ++i) requests += "GET /big HTTP/1.1\r\n\r\n";
  send(requests);
  pump(20);
  size_t answeredUnread = seen.size();
  EXPECT_LT(answeredUnread, 100u);  // about 1 MiB of answers waits, the rest is not taken yet
  std::string out;
  // Reading makes room and each round lets the loop go on answering. The bound of 2000 rounds ends
  // the test if the answers stop coming.
  for (int i = 0; i < 2000 && count(out, "HTTP/1.1 200 OK") < 200; ++i) {
    out += received();
    pump(1);
  }
  EXPECT_EQ(count(out, "HTTP/1.1 200 OK"), 200);
  // The answers have heads of equal size, so the total is 200 times one head, its blank line (4)
  // and the 64 KiB body; a lost or doubled piece would show here.
  EXPECT_EQ(out.size(), 200 * (out.find("\r\n\r\n") + 4 + 64 * 1024));
}

TEST_F(LoopTest, ContinueIsSentBeforeTheBodyComes) {
  start();
  send("PUT /up HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  pump();
  // An exact match: nothing but the interim answer may be sent while the four body bytes are
  // missing.
  EXPECT_EQ(received(), "HTTP/1.1 100 Continue\r\n\r\n");
  send("data");
  pump();
  EXPECT_NE(received().find("answer:/up:data"), std::string::npos);
}

TEST_F(LoopTest, RefusedRequestsAreAnsweredAndClosed) {
  struct Case {
    std::string request;
    std::string statusLine;
    std::string bodyPart;
  } cases[] = {
      {"POST /big HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 999\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", "PGRST413"},
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request", "Content-Length: 0\r\n"},
      {"GET /realtime/v1/websocket HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "upgrade"},
      {"GET /throw HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 500 Internal Server Error",
       "PGRST000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    LoopOptions options;
    // The first case declares 999 bytes against this limit of 100, so it is refused from its head
    // alone, without a 100 Continue.
    options.limits.maxBodyBytes = 100;
    start(options);
    send(c.request);
    pump();
    bool closed;
    std::string out = received(&closed);
    EXPECT_EQ(out.rfind(c.statusLine, 0), 0u) << out;
    EXPECT_NE(out.find(c.bodyPart), std::string::npos) << out;
    EXPECT_EQ(out.find("100 Continue"), std::string::npos);
    EXPECT_TRUE(closed);
    close(client);
    // Keeps the next start(), or TearDown(), from closing the same descriptor number a second
    // time.
    client = -1;
    pump();
    EXPECT_EQ(loop->connectionCount(), 0u);
  }
}

TEST_F(LoopTest, AnUpgradeHandlerTakesTheSocket) {
  start();
  int taken = -1;
  std::string rest;
  // Set after adopt() but before any request bytes are sent, so it is in place when the upgrade is
  // served.
  loop->setUpgradeHandler([&](int fd, const Request& r, std::string leftover) {
    EXPECT_EQ(r.path, "/realtime/v1/websocket");
    taken = fd;
    rest = std::move(leftover);
    return true;
  });
  send(
      "GET /realtime/v1/websocket HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\n"
      "Upgrade: websocket\r\n\r\nframe");
  pump();
  EXPECT_GE(taken, 0);
  // Bytes that came in the same write as the head are handed over with the socket; otherwise the
  // first frame would be lost.
  EXPECT_EQ(rest, "frame");
  EXPECT_EQ(loop->connectionCount(), 0u);
  EXPECT_EQ(received(), "");
  // The handler returned true, so the socket belongs to the test, which has to close it.
  close(taken);
}

TEST_F(LoopTest, StalledAndIdleConnectionsAreClosed) {
  LoopOptions options;
  options.readTimeout = std::chrono::milliseconds(30);
  options.idleTimeout = std::chrono::milliseconds(60);
  start(options);
  send("GET /slow HTTP/1.1\r\nHost:");
  pump();
  // 50 ms is past the read time-out of 30 ms but short of the idle one of 60 ms, so the 408 can
  // only come from the unfinished head.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  loop->runOnce(std::chrono::milliseconds(0));
  bool closed;
  std::string out = received(&closed);
  EXPECT_EQ(out.rfind("HTTP/1.1 408 Request Timeout", 0), 0u) << out;
  EXPECT_TRUE(seen.empty());

  start(options);  // a second connection, idle after one answer
  send("GET /quick HTTP/1.1\r\n\r\n");
  pump();
  EXPECT_NE(received().find("answer:/quick:"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  loop->runOnce(std::chrono::milliseconds(0));
  // An idle connection is closed without a 408, as no request was under way.
  EXPECT_EQ(received(&closed), "");
  EXPECT_TRUE(closed);
}

// The head has one deadline from its first byte; a byte now and then does not put it off. A
// body that keeps coming is not cut.
TEST_F(LoopTest, TrickledHeadTimesOutFromItsFirstByte) {
  LoopOptions options;
  options.readTimeout = std::chrono::milliseconds(100);
  start(options);
  std::string head =
      "GET /trickle HTTP/1.1\r\nHost: example\r\nX-Pad: aaaaaaaaaaaaaaaaaaaa\r\n\r\n";
  std::string out;
  bool closed = false;
  // With 20 ms or more per byte the 100 ms deadline passes after about five bytes, long before the
  // head is complete.
  for (size_t i = 0; i < head.size() && out.empty(); ++i) {
    send(head.substr(i, 1));
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop->runOnce(std::chrono::milliseconds(0));
    out = received(&closed);
  }
  EXPECT_EQ(out.rfind("HTTP/1.1 408 Request Timeout", 0), 0u) << out;
  EXPECT_TRUE(seen.empty());

  start(options);
  send("POST /body HTTP/1.1\r\nContent-Length: 8\r\n\r\n");
  // The eight bytes take at least 240 ms in all, over the 100 ms time-out, but each gap is only
  // about 30 ms.
  for (char c : std::string("12345678")) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop->runOnce(std::chrono::milliseconds(0));
    send(std::string(1, c));
  }
  pump();
  EXPECT_NE(received().find("answer:/body:12345678"), std::string::npos);
}

}  // namespace
}  // namespace backend::http
