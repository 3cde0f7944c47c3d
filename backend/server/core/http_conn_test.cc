#include "backend/server/core/http_conn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace backend::http {
namespace {

using State = RequestParser::State;

Limits smallLimits() {
  Limits l;
  l.maxHeaderBytes = 1024;
  l.maxBodyBytes = 64;
  return l;
}

// Feeds `input` whole, or a byte at a time, and takes what comes out.
std::vector<ParsedRequest> parseAll(const std::string& input, bool byteWise, int* failed) {
  RequestParser p(smallLimits());
  std::vector<ParsedRequest> out;
  *failed = 0;
  auto drain = [&] {
    for (;;) {
      State s = p.poll();
      if (s == State::Ready) {
        out.push_back(p.take());
        continue;
      }
      if (s == State::Failed) *failed = p.errorStatus();
      return s;
    }
  };
  if (byteWise) {
    for (char c : input) {
      p.feed(&c, 1);
      if (drain() == State::Failed) break;
    }
  } else {
    p.feed(input.data(), input.size());
    drain();
  }
  return out;
}

TEST(RequestParser, ParsesWholeOrByteByByte) {
  struct Case {
    const char* name;
    std::string input;
    std::string method, path, rawQuery, body;
    std::map<std::string, std::string> headers;  // that must be present
    bool keepAlive;
  } cases[] = {
      {"query and encoded path",
       "GET /storage/v1/object/a%20b%2Bc+d?select=id,name&x=1%2C2 HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET",
       "/storage/v1/object/a b+c+d",
       "select=id,name&x=1%2C2",
       "",
       {{"host", "h"}},
       true},
      {"repeated headers, any case, trimmed",
       "GET / HTTP/1.1\r\nX-A:  1 \r\nx-a:2\r\nPREFER: count=exact\r\n\r\n",
       "GET",
       "/",
       "",
       "",
       {{"x-a", "1, 2"}, {"prefer", "count=exact"}},
       true},
      {"content length",
       "POST /rest/v1/items HTTP/1.1\r\nContent-Length: 11\r\n\r\n{\"a\":\"b c\"}",
       "POST",
       "/rest/v1/items",
       "",
       "{\"a\":\"b c\"}",
       {},
       true},
      {"chunked with extension and trailer",
       "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n "
       "world\r\n0\r\nX-Trailer: v\r\n\r\n",
       "POST",
       "/x",
       "",
       "hello world",
       {},
       true},
      {"connection close",
       "GET / HTTP/1.1\r\nConnection: close\r\n\r\n",
       "GET",
       "/",
       "",
       "",
       {},
       false},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", "GET", "/", "", "", {}, false},
      {"HTTP/1.0 keep-alive",
       "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       "GET",
       "/",
       "",
       "",
       {},
       true},
      {"absolute form and empty lines before",
       "\r\nGET http://h:1/rest/v1/t?a=b HTTP/1.1\r\n\r\n",
       "GET",
       "/rest/v1/t",
       "a=b",
       "",
       {},
       true},
  };
  for (const auto& c : cases) {
    for (bool byteWise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteWise ? " (byte-wise)" : ""));
      int failed;
      auto got = parseAll(c.input, byteWise, &failed);
      ASSERT_EQ(failed, 0);
      ASSERT_EQ(got.size(), 1u);
      const Request& r = got[0].request;
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(r.path, c.path);
      EXPECT_EQ(r.rawQuery, c.rawQuery);
      EXPECT_EQ(r.body, c.body);
      for (const auto& [k, v] : c.headers) EXPECT_EQ(r.headers.count(k) ? r.headers.at(k) : "-", v);
      EXPECT_EQ(got[0].keepAlive, c.keepAlive);
    }
  }
}

TEST(RequestParser, PipelinedRequestsComeOutInOrder) {
  int failed;
  auto got = parseAll(
      "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b?q=1 HTTP/1.1\r\n\r\n"
      "PUT /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nxy\r\n0\r\n\r\n",
      false, &failed);
  ASSERT_EQ(failed, 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].request.body, "abc");
  EXPECT_EQ(got[1].request.path, "/b");
  EXPECT_EQ(got[1].request.body, "");
  EXPECT_EQ(got[2].request.body, "xy");
}

TEST(RequestParser, MalformedInputIsRefusedWithItsStatus) {
  std::string bigHeader = "GET / HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n";
  struct Case {
    std::string input;
    int status;
  } cases[] = {
      {"GET /\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / FOO/1.1\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"G@T / HTTP/1.1\r\n\r\n", 400},
      {"GET nopath HTTP/1.1\r\n\r\n", 400},
      {"GET /a%zz HTTP/1.1\r\n\r\n", 400},
      {"GET /a%00 HTTP/1.1\r\n\r\n", 400},
      {"GET /a%4 HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nA: x\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nA: x\x01y\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 2, 3\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string("20\r\n") +
           std::string(32, 'a') + "\r\n21\r\n",
       413},
      {"POST / HTTP/1.1\r\nExpect: something\r\n\r\n", 417},
      {bigHeader, 431},
      {"GET / HTTP/1.1\r\nX: " + std::string(2000, 'a'), 431},
      {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 80));
    int failed;
    parseAll(c.input, false, &failed);
    EXPECT_EQ(failed, c.status);
    parseAll(c.input, true, &failed);
    EXPECT_EQ(failed, c.status);
  }
}

// A loop with one connection over a socket pair; the test is the client.
class LoopTest : public ::testing::Test {
 protected:
  void start(LoopOptions options = {}) {
    if (client >= 0) close(client);
    loop = std::make_unique<ConnectionLoop>(options, [this](Request& r) {
      seen.push_back(r);
      if (r.path == "/throw") throw std::runtime_error("boom");
      Response res;
      res.body = r.path == "/big" ? std::string(64 * 1024, 'b') : "answer:" + r.path + ":" + r.body;
      return res;
    });
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client = pair[0];
    fcntl(client, F_SETFL, O_NONBLOCK);
    loop->adopt(pair[1]);
  }
  void TearDown() override {
    if (client >= 0) close(client);
  }
  void send(const std::string& s) {
    ASSERT_EQ(write(client, s.data(), s.size()), (ssize_t)s.size());
  }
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
  EXPECT_EQ(count(out, "Content-Length: 12\r\n"), 1);
  EXPECT_EQ(count(out, "Connection: keep-alive"), 2);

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
  for (int i = 0; i < 200; ++i) requests += "GET /big HTTP/1.1\r\n\r\n";
  send(requests);
  pump(20);
  size_t answeredUnread = seen.size();
  EXPECT_LT(answeredUnread, 100u);  // about 1 MiB of answers waits, the rest is not taken yet
  std::string out;
  for (int i = 0; i < 2000 && count(out, "HTTP/1.1 200 OK") < 200; ++i) {
    out += received();
    pump(1);
  }
  EXPECT_EQ(count(out, "HTTP/1.1 200 OK"), 200);
  EXPECT_EQ(out.size(), 200 * (out.find("\r\n\r\n") + 4 + 64 * 1024));
}

TEST_F(LoopTest, ContinueIsSentBeforeTheBodyComes) {
  start();
  send("PUT /up HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  pump();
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
    client = -1;
    pump();
    EXPECT_EQ(loop->connectionCount(), 0u);
  }
}

TEST_F(LoopTest, AnUpgradeHandlerTakesTheSocket) {
  start();
  int taken = -1;
  std::string rest;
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
  EXPECT_EQ(rest, "frame");
  EXPECT_EQ(loop->connectionCount(), 0u);
  EXPECT_EQ(received(), "");
  close(taken);
}

TEST_F(LoopTest, StalledAndIdleConnectionsAreClosed) {
  LoopOptions options;
  options.readTimeout = std::chrono::milliseconds(30);
  options.idleTimeout = std::chrono::milliseconds(60);
  start(options);
  send("GET /slow HTTP/1.1\r\nHost:");
  pump();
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
  EXPECT_EQ(received(&closed), "");
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace backend::http
