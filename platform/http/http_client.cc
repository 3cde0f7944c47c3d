#include "platform/http/http_client.h"

#include <map>

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace http {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The URL without its query and fragment, for error texts: queries can carry tokens or user data.
std::string redactedUrl(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

struct Pending {
  base::Completer<std::shared_ptr<Response>> completer;
  SoupMessage* msg = nullptr;
  GCancellable* cancellable = nullptr;
  guint timerSource = 0;
  bool timedOut = false;
  std::size_t maxBody = 0;  // 0: read whole by libsoup, else streamed and counted
  bool tooLarge = false;
  bool headersOnly = false;
  GInputStream* stream = nullptr;
  std::string body;
  std::string url;
  base::Duration limit{};
  std::function<void()> answered;
  std::function<void()> over;
  // A repeatable write, kept (its body in requestBody) to be sent once more.
  std::optional<Request> again;
  GBytes* requestBody = nullptr;
  std::string userAgent;
  std::weak_ptr<void> client;  // gone: the client was destroyed, nothing is sent again

  void tellAnswered() {
    if (answered) std::exchange(answered, nullptr)();
  }

  ~Pending() {
    tellAnswered();
    if (over) over();
    if (timerSource) g_source_remove(timerSource);
    dropMessage();
    g_clear_pointer(&requestBody, g_bytes_unref);
    g_clear_object(&cancellable);
  }
  void dropMessage() {
    if (msg) g_signal_handlers_disconnect_by_data(msg, this);
    g_clear_object(&stream);
    g_clear_object(&msg);
  }
};

void collectHeader(const char* name, const char* value, gpointer data) {
  static_cast<Headers*>(data)->emplace_back(name, value);
}

// The answer of a finished exchange, its body read into p.body.
void complete(Pending& p) {
  auto r = std::make_shared<Response>();
  r->status = static_cast<int>(soup_message_get_status(p.msg));
  if (const char* reason = soup_message_get_reason_phrase(p.msg)) r->reason = reason;
  soup_message_headers_foreach(soup_message_get_response_headers(p.msg), collectHeader,
                               &r->headers);
  r->body = std::move(p.body);
  p.tellAnswered();
  p.completer.complete(std::move(r));
}

// A completer's value is copied to whoever awaits it; a coroutine's result is moved to its one
// caller, so the answer (a body of megabytes, maybe) is handed on through one.
base::Future<Response> handOn(base::Future<std::shared_ptr<Response>> answer) {
  std::shared_ptr<Response> r = co_await std::move(answer);
  co_return std::move(*r);
}

std::exception_ptr tooLargeError(const Pending& p) {
  return std::make_exception_ptr(BodyTooLargeError(
      "Body longer than " + std::to_string(p.maxBody) + " bytes (" + redactedUrl(p.url) + ")",
      p.url));
}

std::exception_ptr mapError(const Pending& p, const GError* error) {
  const std::string where = redactedUrl(p.url);
  const std::string text = std::string(error->message) + " (" + where + ")";
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        if (p.tooLarge) return tooLargeError(p);
        if (p.timedOut) {
          return std::make_exception_ptr(TimeoutError(
              "No answer within " + std::to_string(p.limit.count() / 1000) + " ms (" + where + ")",
              p.url, p.limit));
        }
        return std::make_exception_ptr(CancelledError("Request cancelled (" + where + ")", p.url));
      case G_IO_ERROR_TIMED_OUT:
        return std::make_exception_ptr(TimeoutError(text, p.url, p.limit));
      case G_IO_ERROR_CONNECTION_REFUSED:
        return std::make_exception_ptr(ConnectionRefusedError(text, p.url));
      case G_IO_ERROR_HOST_NOT_FOUND:
        return std::make_exception_ptr(HostNotFoundError(text, p.url));
      default:
        break;
    }
  }
  if (error->domain == G_RESOLVER_ERROR)
    return std::make_exception_ptr(HostNotFoundError(text, p.url));
  if (error->domain == G_TLS_ERROR) return std::make_exception_ptr(TlsError(text, p.url));
  return std::make_exception_ptr(HttpError(text, p.url));
}

void fail(Pending& p, GError* error) {
  auto e = mapError(p, error);
  g_error_free(error);
  p.tellAnswered();
  p.completer.completeError(e);
}

// libsoup itself sends these again when a kept connection turns out closed.
bool resentByLibsoup(Method m) {
  return m != Method::kPost && m != Method::kPatch;
}

// The exchange went out on a kept connection that closed before any byte of the answer came.
bool closedBeforeAnswer(SoupMessage* msg, const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) || error->domain == G_TLS_ERROR)
    return false;
  SoupMessageMetrics* metrics = soup_message_get_metrics(msg);
  return metrics && soup_message_metrics_get_connect_start(metrics) == 0 &&
         soup_message_metrics_get_response_start(metrics) == 0;
}

SoupMessage* makeMessage(const Request& request, GBytes* body, const std::string& userAgent);
void start(SoupSession* session, std::unique_ptr<Pending> p);

// A failure before any answer: a repeatable write whose kept connection was closed goes once more
// on a connection of its own; anything else fails.
void failOrResend(GObject* source, std::unique_ptr<Pending> p, GError* error) {
  if (!p->again || p->client.expired() || !closedBeforeAnswer(p->msg, error))
    return fail(*p, error);
  g_error_free(error);
  p->dropMessage();
  p->msg = makeMessage(*p->again, p->requestBody, p->userAgent);
  p->again.reset();
  soup_message_add_flags(p->msg, SOUP_MESSAGE_NEW_CONNECTION);
  p->body.clear();
  start(SOUP_SESSION(source), std::move(p));
}

void onFinished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!bytes) return failOrResend(source, std::move(p), error);
  gsize size = 0;
  const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (raw) p->body.assign(raw, size);
  g_bytes_unref(bytes);
  complete(*p);
}

void onRead(GObject* source, GAsyncResult* result, gpointer data);

void readNext(Pending* p) {
  g_input_stream_read_bytes_async(p->stream, 64 * 1024, G_PRIORITY_DEFAULT, p->cancellable, onRead,
                                  p);
}

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) return fail(*p, error);
  gsize size = 0;
  const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size == 0) {
    g_bytes_unref(bytes);
    complete(*p);
    return;
  }
  p->body.append(raw, size);
  g_bytes_unref(bytes);
  if (p->body.size() > p->maxBody) {
    p->tooLarge = true;
    p->tellAnswered();
    p->completer.completeError(tooLargeError(*p));
    return;
  }
  readNext(p.release());
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  GError* error = nullptr;
  p->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!p->stream) return failOrResend(source, std::move(p), error);
  if (p->headersOnly) return complete(*p);  // the stream is dropped unread with p
  readNext(p.release());
}

void stopTooLarge(Pending* p) {
  if (p->tooLarge) return;
  p->tooLarge = true;
  g_cancellable_cancel(p->cancellable);
}

void onGotHeaders(SoupMessage* msg, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return;
  const auto length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  if (length > p->maxBody)
    stopTooLarge(p);
  else if (soup_message_get_method(msg) != SOUP_METHOD_HEAD)
    p->body.reserve(length);  // one buffer, not one that grows (and is copied) as chunks arrive
}

// An answer that has no body by its status (204, 304) carries no length either; libsoup then took
// it for one that the closing of the connection ends and closed the connection after it: every
// write answered "204 No Content" cost the next request a new connection. The connection is kept
// only when the server says it keeps it, as the backend does: a libsoup server closes it after
// such an answer without a word, and a close that reaches the client late (or never, while a
// forked process holds the socket) left the next request unread on it.
void onBodylessHeaders(SoupMessage* msg, gpointer) {
  const guint status = soup_message_get_status(msg);
  if (status != SOUP_STATUS_NO_CONTENT && status != SOUP_STATUS_NOT_MODIFIED) return;
  SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_EOF &&
      soup_message_headers_header_contains(headers, "Connection", "keep-alive"))
    soup_message_headers_set_content_length(headers, 0);
}

gboolean onTimeLimit(gpointer data) {
  auto* p = static_cast<Pending*>(data);
  p->timerSource = 0;
  p->timedOut = true;
  g_cancellable_cancel(p->cancellable);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string_view methodName(Method m) {
  switch (m) {
    case Method::kGet:
      return "GET";
    case Method::kPost:
      return "POST";
    case Method::kPatch:
      return "PATCH";
    case Method::kPut:
      return "PUT";
    case Method::kDelete:
      return "DELETE";
    case Method::kHead:
      return "HEAD";
  }
  return "GET";
}

std::optional<std::string> Response::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [k, v] : headers)
    if (lower(k) == wanted) return v;
  return std::nullopt;
}

std::string Response::mediaType() const {
  auto ct = header("Content-Type");
  if (!ct) return {};
  return lower(trim(ct->substr(0, ct->find(';'))));
}

std::string Response::text() const {
  std::string charset;
  if (auto ct = header("Content-Type")) {
    std::string_view rest(*ct);
    size_t pos = rest.find(';');
    while (pos != std::string_view::npos) {
      rest = rest.substr(pos + 1);
      size_t next = rest.find(';');
      std::string param = trim(rest.substr(0, next));
      if (lower(param.substr(0, 8)) == "charset=") {
        charset = trim(param.substr(8));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
          charset = charset.substr(1, charset.size() - 2);
      }
      pos = next;
    }
  }
  auto convert = [this](const char* from) -> std::optional<std::string> {
    gsize written = 0;
    GError* error = nullptr;
    gchar* out = g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", from, nullptr,
                           &written, &error);
    if (!out) {
      g_clear_error(&error);
      return std::nullopt;
    }
    std::string s(out, written);
    g_free(out);
    return s;
  };
  if (!charset.empty() && lower(charset) != "utf-8" && lower(charset) != "utf8") {
    if (auto s = convert(charset.c_str())) return *s;
  }
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) return body;
  return convert("ISO-8859-1").value_or(body);
}

std::string encodeComponent(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string encodeFormComponent(std::string_view text) {
  std::string out = encodeComponent(text);
  for (auto at = out.find("%20"); at != std::string::npos; at = out.find("%20", at + 1))
    out.replace(at, 3, "+");
  return out;
}

std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += encodeComponent(k);
    out += '=';
    out += encodeComponent(v);
  }
  return out;
}

std::map<std::string, std::string> decodeQuery(std::string_view text) {
  std::map<std::string, std::string> out;
  if (text.empty()) return out;
  const std::string owned(text);
  GHashTable* params = g_uri_parse_params(owned.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return out;
  GHashTableIter it;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&it, params);
  while (g_hash_table_iter_next(&it, &key, &value)) {
    out[static_cast<const char*>(key)] = static_cast<const char*>(value);
  }
  g_hash_table_unref(params);
  return out;
}

namespace {
// The authorities set in place of the system's; none: the system's.
GTlsDatabase*& trustedAuthorities() {
  static GTlsDatabase* database = nullptr;
  return database;
}
}  // namespace

void HttpClient::setTrustedAuthorities(const std::string& pemFile) {
  GTlsDatabase* database = nullptr;
  if (!pemFile.empty()) {
    GError* error = nullptr;
    database = g_tls_file_database_new(pemFile.c_str(), &error);
    if (!database) {
      const std::string text = error ? error->message : "unreadable";
      if (error) g_error_free(error);
      throw TlsError("Certificate authorities not read: " + text, pemFile);
    }
  }
  if (trustedAuthorities()) g_object_unref(trustedAuthorities());
  trustedAuthorities() = database;
}

struct HttpClient::Impl {
  SoupSession* session = nullptr;
  std::string userAgent;
  std::shared_ptr<void> alive = std::make_shared<int>(0);
};

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>()) {
  // Nearly every request goes to the one backend: with libsoup's default of two connections per
  // host, a third request waited until one of the first two was answered. A screen's reads go out
  // together (the client portal's are eight), and one waiting for a connection costs a round trip.
  // The User-Agent is set per message: a session's own would replace the one a request names
  // (tile servers ask each application to name itself).
  impl_->userAgent = options.userAgent;
  impl_->session = soup_session_new_with_options("user-agent", nullptr, "timeout", 0u,
                                                 "idle-timeout", 30u, "max-conns-per-host", 10,
                                                 "max-conns", 20, nullptr);
  if (GTlsDatabase* trusted = trustedAuthorities())
    soup_session_set_tls_database(impl_->session, trusted);
}

HttpClient::~HttpClient() {
  soup_session_abort(impl_->session);
  g_object_unref(impl_->session);
}

void HttpClient::abortAll() {
  soup_session_abort(impl_->session);
}

namespace {
HttpClient::RequestObserver& requestObserver() {
  static HttpClient::RequestObserver observer;
  return observer;
}
}  // namespace

HttpClient::RequestObserver HttpClient::setRequestObserver(RequestObserver observer) {
  return std::exchange(requestObserver(), std::move(observer));
}

namespace {

SoupMessage* makeMessage(const Request& request, GBytes* body, const std::string& userAgent) {
  GUri* uri =
      g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  SoupMessage* msg =
      soup_message_new_from_uri(std::string(methodName(request.method)).c_str(), uri);
  g_uri_unref(uri);
  SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
  for (const auto& [name, value] : request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!soup_message_headers_get_one(headers, "User-Agent") && !userAgent.empty())
    soup_message_headers_append(headers, "User-Agent", userAgent.c_str());
  if (body) {
    soup_message_set_request_body_from_bytes(
        msg, request.contentType.empty() ? nullptr : request.contentType.c_str(), body);
  }
  if (!request.followRedirects) soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  // libsoup gives a kept connection only to methods it may send twice; here every request may
  // take one, and a POST or PATCH is sent twice only when it is repeatable (failOrResend). The
  // metrics tell whether the connection was a kept one and whether any answer came.
  soup_message_add_flags(
      msg, static_cast<SoupMessageFlags>(SOUP_MESSAGE_IDEMPOTENT | SOUP_MESSAGE_COLLECT_METRICS));
  return msg;
}

void start(SoupSession* session, std::unique_ptr<Pending> owned) {
  Pending* p = owned.release();
  g_signal_connect(p->msg, "got-headers", G_CALLBACK(onBodylessHeaders), nullptr);
  if (p->headersOnly) {
    soup_session_send_async(session, p->msg, G_PRIORITY_DEFAULT, p->cancellable, onSent, p);
  } else if (p->maxBody > 0) {
    // Streamed, so a body past the cap is never held whole.
    g_signal_connect(p->msg, "got-headers", G_CALLBACK(onGotHeaders), p);
    soup_session_send_async(session, p->msg, G_PRIORITY_DEFAULT, p->cancellable, onSent, p);
  } else {
    soup_session_send_and_read_async(session, p->msg, G_PRIORITY_DEFAULT, p->cancellable,
                                     onFinished, p);
  }
}

}  // namespace

base::Future<Response> HttpClient::send(Request request) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!uri) {
    std::string text = error ? error->message : "bad URL";
    g_clear_error(&error);
    return base::Future<Response>::failed(std::make_exception_ptr(
        InvalidUrlError(text + " (" + redactedUrl(request.url) + ")", request.url)));
  }
  const std::string scheme = lower(g_uri_get_scheme(uri));
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https") {
    return base::Future<Response>::failed(std::make_exception_ptr(
        InvalidUrlError("Not an http(s) address (" + redactedUrl(request.url) + ")", request.url)));
  }

  auto p = std::make_unique<Pending>();
  if (!request.body.empty() || !request.contentType.empty()) {
    auto* held = new std::string(std::move(request.body));
    p->requestBody = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer s) { delete static_cast<std::string*>(s); }, held);
    request.body.clear();
  }
  p->msg = makeMessage(request, p->requestBody, impl_->userAgent);
  p->cancellable = g_cancellable_new();
  p->limit = request.timeLimit;
  p->maxBody = request.maxBodyBytes;
  if (const auto& observer = requestObserver()) {
    RequestWatch watch = observer();
    p->answered = std::move(watch.answered);
    p->over = std::move(watch.over);
  }
  p->headersOnly = request.headersOnly;
  if (request.repeatable && !resentByLibsoup(request.method)) {
    p->userAgent = impl_->userAgent;
    p->client = impl_->alive;
    p->again = request;
  }
  p->url = std::move(request.url);
  auto future = handOn(p->completer.future());
  // The limit runs on GLib's own clock, not base::Clock: a test's fake clock must not time out
  // real network I/O. It spans a write sent again, too.
  const auto ms = std::max<std::int64_t>(1, request.timeLimit.count() / 1000);
  p->timerSource =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), onTimeLimit, p.get(), nullptr);
  start(impl_->session, std::move(p));
  return future;
}

base::Future<Response> HttpClient::get(std::string url, Headers headers, base::Duration timeLimit) {
  Request r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.timeLimit = timeLimit;
  return send(std::move(r));
}

base::Future<Response> HttpClient::post(std::string url, std::string body, std::string contentType,
                                        Headers headers, base::Duration timeLimit) {
  Request r;
  r.method = Method::kPost;
  r.url = std::move(url);
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  r.headers = std::move(headers);
  r.timeLimit = timeLimit;
  return send(std::move(r));
}

}  // namespace http
