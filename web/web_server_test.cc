// The page server with a stand-in page session: what is a page and what is 404, the limits on
// sessions, requests, messages and memory, the websocket's origin check and session ids, and
// sessions ending when idle, unconnected or closed.
#include "web/web_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/run_loop.h"
#include "platform/http/http_client.h"
#include "web/testing/socket_client.h"

namespace web {
namespace {

using testing::SocketClient;

// Shows a name; answers every message with "echo:" and it; reports the bytes it is told to.
class EchoPage : public PageSession {
 public:
  // The size is passed as a pointer so that a test can change what an already open page reports;
  // the pointed-to value must outlive the page.
  EchoPage(std::string name, std::size_t* bytes) : name_(std::move(name)), bytes_(bytes) {}
  std::string headHtml() const override { return "<style>p{margin:0}</style>"; }
  std::string bodyHtml() override { return "<p>" + WebServer::escape(name_) + "</p>"; }
  // The reply goes out synchronously, inside the call that delivers the message. setOnSend must
  // have been called first, as an empty std::function throws when called.
  void handleMessage(std::string_view json) override { send_("echo:" + std::string(json)); }
  void setOnSend(std::function<void(std::string)> send) override { send_ = std::move(send); }
  std::size_t approximateBytes() const override { return *bytes_; }

 private:
  std::string name_;
  std::size_t* bytes_;
  std::function<void(std::string)> send_;
};

// Its data comes when the test says so.
class LatePage : public EchoPage {
 public:
  using EchoPage::EchoPage;
  std::string bodyHtml() override { return "<p>" + WebServer::escape(shown_) + "</p>"; }
  // The shown text doubles as the state: the page counts as loading until arrive() sets a text
  // other than "Loading".
  bool loading() const override { return shown_ == "Loading"; }
  void setOnLoaded(std::function<void()> loaded) override { loaded_ = std::move(loaded); }
  // The text changes before the callback runs, so whoever reacts to it already finds loading()
  // false and the new body. Needs a callback set by setOnLoaded.
  void arrive(std::string shown) {
    shown_ = std::move(shown);
    loaded_();
  }

 private:
  std::string shown_ = "Loading";
  std::function<void()> loaded_;
};

class WebServerTest : public ::testing::Test {
 protected:
  void start(ServerOptions options = {}) {
    server_ = std::make_unique<WebServer>(std::move(options), [this](const PageRequest& r) {
      std::unique_ptr<PageSession> page;
      // "/portal/" is 8 characters, so "/portal/abc" makes a page named "abc".
      if (r.path.starts_with("/portal/")) page = std::make_unique<EchoPage>(r.path.substr(8), &bytes_);
      if (r.path.starts_with("/late/")) {
        auto late = std::make_unique<LatePage>(r.path, &bytes_);
        // The server takes ownership of the page; the raw pointer kept here is good only while its
        // session lives.
        late_.push_back(late.get());
        page = std::move(late);
      }
      // Still null for a path with neither prefix, which the server answers with 404.
      return page;
    });
    server_->serveFile("/_/client.js", "text/javascript", "console.log(1)");
  }
  http::Response get(const std::string& path, http::Headers headers = {}) {
    return base::runUntil(http_.get(url(path), std::move(headers)));
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  // A page load's websocket address, read from its body.
  static std::string socketPath(const std::string& html) {
    std::smatch m;
    // Gives an empty string when the page names no socket, so callers see a failed match as a
    // wrong path and not as an exception.
    if (!std::regex_search(html, m, std::regex("data-ws=\"(/_/ws/[0-9a-f]+)\""))) return "";
    return m[1];
  }
  // An empty origin stands for the server's own, so a test of a foreign origin has to name one.
  std::unique_ptr<SocketClient> connect(const std::string& path, std::string origin = "") {
    if (origin.empty()) origin = server_->origin();
    return SocketClient::connect("ws://127.0.0.1:" + std::to_string(server_->port()) + path,
                                 origin);
  }
  void pumpUntil(const std::function<bool()>& done) {
    // Monotonic time counts microseconds, so this is 10 seconds from now. The blocking iteration
    // below sleeps until a source is ready, and the deadline is looked at between iterations.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    // Calls the condition once more, so it must be free of side effects. A failure here leaves
    // only this helper; the calling test goes on.
    ASSERT_TRUE(done());
  }

  std::size_t bytes_ = 1000;
  std::vector<LatePage*> late_;
  http::HttpClient http_;
  // Declared last and so destroyed first: its sessions hold pointers to bytes_, and its factory
  // uses this fixture.
  std::unique_ptr<WebServer> server_;
};

TEST_F(WebServerTest, OnlyPagesAndTheServersOwnFilesAnswer) {
  start();
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {"/portal/abc", 200},
      {"/_/client.js", 200},
      {"/jobs", 404},
      {"/admin", 404},
      {"/", 404},
      {"/_/fonts/x.woff2", 404},
      // libsoup refuses these itself: an escaped separator, a socket address without a handshake.
      {"/_/fonts/..%2Fweb_server.h", 400},
      {"/_/ws/abc", 400},
      {"/_/other", 404},
  };
  for (const Case& c : cases) {
    http::Response r = get(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // An answer made by libsoup itself carries neither the server's headers nor its not-found
    // page.
    if (c.status == 400) continue;
    EXPECT_EQ(r.header("X-Content-Type-Options").value_or(""), "nosniff") << c.path;
    if (c.status == 404) EXPECT_NE(r.text().find(kNotFoundTitle), std::string::npos) << c.path;
  }
  // Only "/portal/abc" opened a session; static files and refused addresses cost none.
  EXPECT_EQ(server_->sessionCount(), 1u);
}

TEST_F(WebServerTest, APageLoadIsTheWholeDocumentWithAnEscapedBodyAndItsSocket) {
  start();
  // The path arrives decoded, "%2F" included, so the page's name is real markup that the body has
  // to escape.
  http::Response r = get("/portal/%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.mediaType(), "text/html");
  EXPECT_NE(r.text().find("<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"), std::string::npos);
  EXPECT_EQ(r.text().find("<script>alert"), std::string::npos);
  EXPECT_NE(r.text().find("<style>p{margin:0}</style>"), std::string::npos);
  EXPECT_NE(r.text().find("<script src=\"/_/client.js\""), std::string::npos);
  EXPECT_NE(r.header("Content-Security-Policy").value_or("").find("script-src 'self'"),
            std::string::npos);
  EXPECT_EQ(r.header("Referrer-Policy").value_or(""), "no-referrer");
  EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-store");
  // 128 random bits, new for every load.
  std::set<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    const std::string path = socketPath(get("/portal/x").text());
    // 32 hex digits of 4 bits each make the 128 bits. An empty path from a failed match stops here
    // too.
    ASSERT_EQ(path.size(), std::string("/_/ws/").size() + 32) << path;
    ids.insert(path);
  }
  // The set drops duplicates, so a size of 5 means that no two loads shared an id.
  EXPECT_EQ(ids.size(), 5u);
}

TEST_F(WebServerTest, APageLoadIsAnsweredOnceItsDataIsInOrAtTheLimit) {
  start({.settleLimit = std::chrono::milliseconds(400)});
  auto answer = http_.get(url("/late/a"));
  // Once the factory has run, late_[0] exists and the request is waiting for its data.
  pumpUntil([&] { return late_.size() == 1; });
  // Non-blocking rounds give a premature answer the chance to show while using little of the 400
  // ms limit.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(answer.isReady()) << "answered before its data";
  late_[0]->arrive("Robin's invoices");
  EXPECT_NE(base::runUntil(answer).text().find("<p>Robin&#39;s invoices</p>"), std::string::npos);
  // Data that never comes: the page as it is, at the limit.
  EXPECT_NE(get("/late/b").text().find("<p>Loading</p>"), std::string::npos);
}

TEST_F(WebServerTest, RequestsBeyondTheLimitsAreRefused) {
  start({.maxRequestBytes = 2048});
  EXPECT_EQ(get("/portal/x", {{"X-Filler", std::string(4000, 'a')}}).status, 431);
  // The long header above and the long path here each pass 2048 bytes alone, so both parts are
  // shown to count.
  EXPECT_EQ(get("/portal/" + std::string(3000, 'a')).status, 431);
  http::Response post = base::runUntil(http_.post(url("/portal/x"), "a=1", "text/plain"));
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("Allow").value_or(""), "GET, HEAD");
  EXPECT_EQ(server_->sessionCount(), 0u);
}

TEST_F(WebServerTest, AFloodPastTheCapGetsTheBusyPageAndTheServerGoesOn) {
  start({.maxSessions = 20});
  int ok = 0, busy = 0;
  std::vector<base::Future<http::Response>> loads;
  // All requests are started before the first is awaited, so they compete for the 20 places; the
  // futures are then read in order, whichever finishes first.
  for (int i = 0; i < 500; ++i) loads.push_back(http_.get(url("/portal/p" + std::to_string(i))));
  for (auto& f : loads) {
    http::Response r = base::runUntil(f);
    if (r.status == 200) ++ok;
    if (r.status == 503) {
      ++busy;
      EXPECT_NE(r.text().find(kBusyTitle), std::string::npos);
      EXPECT_EQ(r.header("Retry-After").value_or(""), "60");
    }
  }
  EXPECT_EQ(ok, 20);
  // 20 and 480 add up to all 500, so no load failed in another way. The default 30 second connect
  // timeout keeps the first sessions in place meanwhile.
  EXPECT_EQ(busy, 480);
  EXPECT_EQ(server_->sessionCount(), 20u);
  EXPECT_EQ(get("/_/client.js").status, 200);
}

TEST_F(WebServerTest, TheSocketTalksToItsOwnSessionFromTheServersOriginOnly) {
  start();
  const std::string path = socketPath(get("/portal/x").text());
  // A foreign origin fails the handshake itself, and the session stays free for the proper
  // connection that follows.
  EXPECT_THROW(connect(path, "http://evil.example"), std::runtime_error);
  auto socket = connect(path);
  socket->send("{\"tap\":1}");
  EXPECT_EQ(socket->next().value_or(""), "echo:{\"tap\":1}");
  // One socket per session; an unknown or guessed id gets none.
  EXPECT_EQ(connect(path)->waitClosed(), SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
  // An id of the right length passes the handshake and is closed afterwards, unlike the wrong
  // origin, which throws.
  EXPECT_EQ(connect("/_/ws/" + std::string(32, '0'))->waitClosed(),
            SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
  // The refused second connection must not push out the first.
  EXPECT_TRUE(socket->open());
  // The tab closing ends the session.
  socket.reset();
  pumpUntil([&] { return server_->sessionCount() == 0; });
}

TEST_F(WebServerTest, MessagesAndSessionsPastTheirSizeAreClosed) {
  start({.maxSessionBytes = 5000, .maxMessageBytes = 1024});
  auto socket = connect(socketPath(get("/portal/x").text()));
  socket->send(std::string(2048, 'a'));
  socket->waitClosed();
  EXPECT_FALSE(socket->open());
  pumpUntil([&] { return server_->sessionCount() == 0; });

  auto grown = connect(socketPath(get("/portal/y").text()));
  // The open page now reports 6000 bytes against a limit of 5000. The message below is far under
  // 1024 bytes, so only the session's size can cause the close.
  bytes_ = 6000;
  grown->send("{}");
  EXPECT_EQ(grown->waitClosed(), SOUP_WEBSOCKET_CLOSE_TOO_BIG);
  EXPECT_EQ(server_->sessionCount(), 0u);
}

TEST_F(WebServerTest, IdleAndUnconnectedSessionsEnd) {
  // The connect timeout is the shorter one, so the unconnected session goes first and the count
  // passes through 1 while the socket is still open.
  start({.idleTimeout = std::chrono::milliseconds(300),
         .connectTimeout = std::chrono::milliseconds(150)});
  get("/portal/never-connects");
  auto socket = connect(socketPath(get("/portal/x").text()));
  EXPECT_EQ(server_->sessionCount(), 2u);
  pumpUntil([&] { return server_->sessionCount() == 1; });
  EXPECT_TRUE(socket->open());
  EXPECT_EQ(socket->waitClosed(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
  EXPECT_EQ(server_->sessionCount(), 0u);
}

}  // namespace
}  // namespace web
