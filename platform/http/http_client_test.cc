#include "platform/http/http_client.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"
#include "platform/http/testing/test_authority.h"

namespace http {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

using testing::LocalServer;

// The fixed routes the tests below talk to.
void routes(LocalServer& server, SoupServerMessage* msg, const std::string& p) {
  if (p == "/echo") {
    std::string out = std::string(soup_server_message_get_method(msg)) + "|" +
                      LocalServer::header(msg, "X-Test") + "|" +
                      LocalServer::header(msg, "Content-Type") + "|" + LocalServer::body(msg);
    LocalServer::respond(msg, 201, "text/plain", out);
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "X-Reply", "yes");
  } else if (p == "/agent") {
    LocalServer::respond(msg, 200, "text/plain", LocalServer::header(msg, "User-Agent"));
  } else if (p == "/hang") {
    server.hold(msg);
  } else if (p == "/redirect") {
    soup_server_message_set_redirect(msg, 302, "/target?x=1");
  } else if (p == "/target") {
    LocalServer::respond(msg, 200, "text/plain", "target");
  } else if (p == "/latin1") {
    LocalServer::respond(msg, 200, "text/plain; charset=ISO-8859-1", "caf\xe9");
  } else if (p == "/quoted-charset") {
    LocalServer::respond(msg, 200, "text/html; charset=\"windows-1252\"", "\x80 5");
  } else if (p == "/utf8-json") {
    LocalServer::respond(msg, 200, "application/json", "\"caf\xc3\xa9\"");
  } else if (p == "/kilobyte" || p == "/kilobyte-chunked") {
    LocalServer::respond(msg, 200, "application/octet-stream", std::string(1024, 'x'));
    if (p == "/kilobyte-chunked") {
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(msg),
                                        SOUP_ENCODING_CHUNKED);
      soup_message_body_complete(soup_server_message_get_response_body(msg));
    }
  } else if (p == "/port") {
    // The client's port names the connection a request came on.
    auto* peer = G_INET_SOCKET_ADDRESS(soup_server_message_get_remote_address(msg));
    LocalServer::respond(msg, 200, "text/plain",
                         std::to_string(g_inet_socket_address_get_port(peer)));
  } else if (p == "/bare-latin1") {
    LocalServer::respond(msg, 200, "text/plain", "caf\xe9");
  } else {
    LocalServer::respond(msg, 404, "text/plain", "nope");
  }
}

struct RoutedServer : LocalServer {
  RoutedServer()
      : LocalServer([this](SoupServerMessage* m, const std::string& p) { routes(*this, m, p); }) {}
};

class HttpClientTest : public ::testing::Test {
 protected:
  RoutedServer server_;
  HttpClient client_;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndBody) {
  struct Case {
    Method method;
    std::string body;
    std::string contentType;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Method::kGet, "", "", "GET|v||"},
      {Method::kPost, "{\"a\":1}", "application/json", "POST|v|application/json|{\"a\":1}"},
      {Method::kPatch, "x=1", "application/x-www-form-urlencoded",
       "PATCH|v|application/x-www-form-urlencoded|x=1"},
      {Method::kPut, "a\0b"s, "application/octet-stream", "PUT|v|application/octet-stream|a\0b"s},
      {Method::kDelete, "", "", "DELETE|v||"},
  };
  for (const auto& c : cases) {
    Request r;
    r.method = c.method;
    r.url = server_.url("/echo");
    r.headers = {{"X-Test", "v"}};
    r.body = c.body;
    r.contentType = c.contentType;
    Response res = base::runUntil(client_.send(r));
    EXPECT_EQ(res.status, 201) << methodName(c.method);
    EXPECT_EQ(res.body, c.expected) << methodName(c.method);
    EXPECT_EQ(res.header("x-reply"), "yes");
    EXPECT_EQ(res.mediaType(), "text/plain");
  }
}

// Writes go out on the kept-alive connection a read left, marked repeatable or not.
TEST_F(HttpClientTest, EveryWriteTakesAKeptAliveConnection) {
  for (const Method method : {Method::kPost, Method::kPatch, Method::kPut, Method::kDelete}) {
    for (const bool repeatable : {false, true}) {
      const std::string before = base::runUntil(client_.get(server_.url("/port"))).body;
      Request write;
      write.method = method;
      write.url = server_.url("/port");
      write.body = "{}";
      write.contentType = "application/json";
      write.repeatable = repeatable;
      EXPECT_EQ(base::runUntil(client_.send(write)).body, before)
          << methodName(method) << " repeatable " << repeatable;
    }
  }
}

TEST_F(HttpClientTest, ARequestsOwnUserAgentReplacesTheClients) {
  EXPECT_EQ(base::runUntil(client_.get(server_.url("/agent"))).text(), "baltrune");
  EXPECT_EQ(base::runUntil(client_.get(server_.url("/agent"), {{"user-agent", "map (com.x)"}})).text(),
            "map (com.x)");
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerNotAnError) {
  Response res = base::runUntil(client_.get(server_.url("/missing")));
  EXPECT_EQ(res.status, 404);
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(res.text(), "nope");
}

TEST_F(HttpClientTest, TimeLimitEndsASilentExchange) {
  auto f = client_.get(server_.url("/hang?token=secret"), {}, 200ms);
  try {
    base::runUntil(f);
    FAIL() << "expected a time-out";
  } catch (const TimeoutError& e) {
    EXPECT_EQ(e.after(), 200ms);
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
  }
}

TEST_F(HttpClientTest, RedirectsFollowedUnlessTurnedOff) {
  Response followed = base::runUntil(client_.get(server_.url("/redirect")));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.text(), "target");

  Request r;
  r.url = server_.url("/redirect");
  r.followRedirects = false;
  Response raw = base::runUntil(client_.send(r));
  EXPECT_EQ(raw.status, 302);
  EXPECT_EQ(raw.header("Location"), server_.url("/target?x=1"));
}

TEST_F(HttpClientTest, BodyCapRefusesLongerBodiesWithOrWithoutALength) {
  for (const char* path : {"/kilobyte", "/kilobyte-chunked"}) {
    Request r;
    r.url = server_.url(path);
    r.maxBodyBytes = 1024;
    EXPECT_EQ(base::runUntil(client_.send(r)).body.size(), 1024u) << path;
    r.maxBodyBytes = 1023;
    EXPECT_THROW(base::runUntil(client_.send(r)), BodyTooLargeError) << path;
  }
}

TEST_F(HttpClientTest, HeadersOnlyAnswersWithoutTheBody) {
  for (const char* path : {"/kilobyte", "/missing"}) {
    Request r;
    r.url = server_.url(path);
    r.headersOnly = true;
    r.maxBodyBytes = 10;  // never reached: nothing of the body is read
    const Response res = base::runUntil(client_.send(r));
    EXPECT_EQ(res.status, std::string(path) == "/kilobyte" ? 200 : 404) << path;
    EXPECT_TRUE(res.body.empty()) << path;
    EXPECT_TRUE(res.header("Content-Type").has_value()) << path;
  }
}

TEST_F(HttpClientTest, TextDecodedByCharset) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/latin1", "caf\xc3\xa9"},
      {"/quoted-charset", "\xe2\x82\xac 5"},  // euro sign from windows-1252
      {"/utf8-json", "\"caf\xc3\xa9\""},
      {"/bare-latin1", "caf\xc3\xa9"},  // no charset and not UTF-8: Latin-1
  };
  for (const auto& c : cases) {
    Response res = base::runUntil(client_.get(server_.url(c.path)));
    EXPECT_EQ(res.text(), c.expected) << c.path;
  }
}

// A server over bare sockets, each connection served on a thread of its own with blocking reads.
// The script says what becomes of each request of a connection; every answer names the
// connection. It counts the connections it accepted and the requests it read whole.
class ScriptedServer {
 public:
  enum class Step {
    kNoContent,          // "204 No Content" without a length, the connection said kept, as the backend
    kOk,                 // "200 OK" with a body of its length, the connection kept
    kCloseUnread,        // closed as the request comes, before reading it
    kCloseAfterReading,  // read whole, then closed without an answer
  };
  // The step for the n-th request of a connection, counted from 1.
  using Script = std::function<Step(int request)>;

  explicit ScriptedServer(Script script)
      : script_(std::move(script)), service_(g_threaded_socket_service_new(4)) {
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
    g_signal_connect(service_, "run", G_CALLBACK(&ScriptedServer::serve), this);
    g_socket_service_start(service_);
  }
  // Ends the connections still open and waits for their threads, which use the script.
  ~ScriptedServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    {
      std::unique_lock lock(mutex_);
      for (GSocket* socket : open_) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
      ended_.wait(lock, [this] { return open_.empty(); });
    }
    g_object_unref(service_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_; }
  int requestsRead() const { return requestsRead_; }

 private:
  static gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                        gpointer data) {
    auto* self = static_cast<ScriptedServer*>(data);
    const std::string id = std::to_string(++self->connections_);
    GSocket* socket = g_socket_connection_get_socket(connection);
    {
      std::lock_guard lock(self->mutex_);
      self->open_.push_back(socket);
    }
    GDataInputStream* in =
        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
    g_data_input_stream_set_newline_type(in, G_DATA_STREAM_NEWLINE_TYPE_CR_LF);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    for (int n = 1;; ++n) {
      const Step step = self->script_(n);
      if (step == Step::kCloseUnread) {
        // Closed with the request unread in the socket: the client sees its connection reset.
        g_socket_condition_wait(socket, G_IO_IN, nullptr, nullptr);
        break;
      }
      if (!readRequest(in)) break;
      ++self->requestsRead_;
      if (step == Step::kCloseAfterReading) break;
      const std::string answer =
          step == Step::kOk
              ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Connection: " + id + "\r\n\r\nok"
              : "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\nX-Connection: " + id +
                    "\r\n\r\n";
      g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
    }
    g_socket_close(socket, nullptr);
    g_object_unref(in);
    std::lock_guard lock(self->mutex_);
    std::erase(self->open_, socket);
    self->ended_.notify_all();
    return TRUE;
  }

  // The head and the body of its length; false when the connection ended first.
  static bool readRequest(GDataInputStream* in) {
    std::size_t length = 0;
    for (;;) {
      char* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
      if (!line) return false;
      const std::string text(line);
      g_free(line);
      if (text.empty()) break;
      if (g_ascii_strncasecmp(text.c_str(), "content-length:", 15) == 0)
        length = std::stoul(text.substr(15));
    }
    std::string body(length, '\0');
    gsize read = 0;
    g_input_stream_read_all(G_INPUT_STREAM(in), body.data(), length, &read, nullptr, nullptr);
    return read == length;
  }

  Script script_;
  GSocketService* service_;
  guint16 port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> requestsRead_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<GSocket*> open_;
};

// Writes and reads answered without content go on one connection: none is closed after its answer.
TEST(HttpClientKeepAlive, AnswersWithoutContentKeepTheirConnection) {
  ScriptedServer server([](int) { return ScriptedServer::Step::kNoContent; });
  HttpClient client;
  Request update;
  update.method = Method::kPatch;
  update.url = server.url();
  update.body = "{}";
  update.contentType = "application/json";
  std::vector<std::string> connections;
  for (int i = 0; i < 3; ++i) {
    const Response written = base::runUntil(client.send(update));
    EXPECT_EQ(written.status, 204);
    connections.push_back(written.header("X-Connection").value_or(""));
    connections.push_back(
        base::runUntil(client.get(server.url())).header("X-Connection").value_or(""));
  }
  EXPECT_EQ(connections, std::vector<std::string>(6, "1"));
}

// A libsoup server closes the connection after every "204 No Content" without saying so. A process
// forked while the connection was open (as GLib's test bus forks its watcher) holds the socket, so
// the close never reaches the client: a request sent on that connection is never read.
TEST(HttpClientKeepAlive, AConnectionClosedUnsaidAfterNoContentIsNotTakenAgain) {
  LocalServer server([](SoupServerMessage* m, const std::string& p) {
    if (p == "/write") return soup_server_message_set_status(m, 204, nullptr);
    LocalServer::respond(m, 200, "text/plain", "ok");
  });
  HttpClient client;
  ASSERT_EQ(base::runUntil(client.get(server.url("/read"))).body, "ok");
  const pid_t holder = fork();
  if (holder == 0) {
    for (;;) pause();
  }
  ASSERT_GT(holder, 0);
  Request write;
  write.method = Method::kPatch;
  write.url = server.url("/write");
  write.body = "{}";
  write.contentType = "application/json";
  EXPECT_EQ(base::runUntil(client.send(write)).status, 204);
  Request post;
  post.method = Method::kPost;
  post.url = server.url("/read");
  post.body = "{}";
  post.contentType = "application/json";
  post.timeLimit = 3s;
  std::string answer;
  try {
    answer = base::runUntil(client.send(post)).body;
  } catch (const HttpError& e) {
    answer = e.what();
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(answer, "ok");
}

// The server closes the kept connection a read left as the write that follows comes on it, having
// read the write or not. A write that is not repeatable fails and is never sent again (the server
// may have acted on it); a repeatable one goes once more on a connection of its own.
TEST(HttpClientKeepAlive, AWriteOnAClosedConnectionIsSentAgainOnlyWhenRepeatable) {
  using Step = ScriptedServer::Step;
  struct Case {
    Method method;
    bool repeatable;
    Step second;  // what the server does with the write on the kept connection
    bool answered;
    int connections;
    int writesRead;
  };
  const std::vector<Case> cases = {
      {Method::kPost, false, Step::kCloseAfterReading, false, 1, 1},
      {Method::kPost, false, Step::kCloseUnread, false, 1, 0},
      {Method::kPatch, false, Step::kCloseAfterReading, false, 1, 1},
      {Method::kPatch, false, Step::kCloseUnread, false, 1, 0},
      {Method::kPost, true, Step::kCloseUnread, true, 2, 1},
      {Method::kPatch, true, Step::kCloseUnread, true, 2, 1},
      {Method::kPost, true, Step::kCloseAfterReading, true, 2, 2},
      {Method::kPatch, true, Step::kCloseAfterReading, true, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(methodName(c.method)) + (c.repeatable ? " repeatable" : "") +
                 (c.second == Step::kCloseUnread ? ", closed unread" : ", closed after reading"));
    ScriptedServer server([&c](int request) { return request == 1 ? Step::kOk : c.second; });
    HttpClient client;
    EXPECT_EQ(base::runUntil(client.get(server.url())).body, "ok");
    Request write;
    write.method = c.method;
    write.url = server.url();
    write.body = "{\"a\":1}";
    write.contentType = "application/json";
    write.repeatable = c.repeatable;
    if (c.answered) {
      const Response res = base::runUntil(client.send(write));
      EXPECT_EQ(res.body, "ok");
      EXPECT_EQ(res.header("X-Connection"), "2");
    } else {
      EXPECT_THROW(base::runUntil(client.send(write)), HttpError);
    }
    EXPECT_EQ(server.connections(), c.connections);
    EXPECT_EQ(server.requestsRead() - 1, c.writesRead);
  }
}

TEST(HttpClientErrors, FailuresWithoutAnAnswerAreTyped) {
  HttpClient client;
  int closedPort;
  {
    RoutedServer gone;
    closedPort = gone.port();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  EXPECT_THROW(base::runUntil(client.get(refused)), ConnectionRefusedError);
  EXPECT_THROW(base::runUntil(client.get("http://no-such-host.invalid/")), HostNotFoundError);
  EXPECT_THROW(base::runUntil(client.get("not a url")), InvalidUrlError);
  EXPECT_THROW(base::runUntil(client.get("ftp://127.0.0.1/")), InvalidUrlError);
}

TEST(HttpClientErrors, DestroyingTheClientCancelsWhatIsInFlight) {
  RoutedServer server;
  base::Future<Response> f;
  {
    HttpClient client;
    f = client.get(server.url("/hang"));
  }
  EXPECT_THROW(base::runUntil(f), CancelledError);
}

// Certificates are verified against the authorities in force: the test authority while an https
// test server lives, else the system's, which never signed the test server's certificate.
TEST(HttpClientTls, TrustComesFromTheAuthoritiesInForce) {
  LocalServer server([](SoupServerMessage* m, const std::string&) {
    LocalServer::respond(m, 200, "text/plain", "secure");
  }, LocalServer::Scheme::https);
  ASSERT_TRUE(server.url("/").starts_with("https://127.0.0.1:"));
  {
    HttpClient trusting;
    EXPECT_EQ(base::runUntil(trusting.get(server.url("/"))).body, "secure");
  }
  HttpClient::setTrustedAuthorities("");
  {
    HttpClient system;
    EXPECT_THROW(base::runUntil(system.get(server.url("/"))), TlsError);
  }
  EXPECT_THROW(HttpClient::setTrustedAuthorities("/no/such/authorities.pem"), TlsError);
  HttpClient::setTrustedAuthorities(testing::TestAuthority::instance().authorityFile());
}

TEST(HttpEncoding, ComponentsCannotAddParameters) {
  EXPECT_EQ(encodeQuery({{"name", "a&b=c d#e%f+g"}, {"x.y", "\xc3\xa9"}}),
            "name=a%26b%3Dc%20d%23e%25f%2Bg&x.y=%C3%A9");
}

TEST(HttpEncoding, DecodingGivesBackWhatWasEncoded) {
  const std::map<std::string, std::string> pairs = {{"name", "a&b=c d#e%f+g"}, {"x.y", "\xc3\xa9"}};
  EXPECT_EQ(decodeQuery(encodeQuery({pairs.begin(), pairs.end()})), pairs);
  EXPECT_EQ(decodeQuery("q=a+b&e=&q=2"),
            (std::map<std::string, std::string>{{"q", "2"}, {"e", ""}}));
  EXPECT_TRUE(decodeQuery("").empty());
}

}  // namespace
}  // namespace http
