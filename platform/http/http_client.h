// A small HTTP client over libsoup 3: async on the GLib main loop, one SoupSession per client.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/future.h"

namespace http {

enum class Method { kGet, kPost, kPatch, kPut, kDelete, kHead };
std::string_view methodName(Method m);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  Method method = Method::kGet;
  std::string url;
  Headers headers;
  std::string body;         // raw bytes; sent when not empty (or when contentType is set)
  std::string contentType;  // of the body
  base::Duration timeLimit = std::chrono::seconds(20);  // the whole exchange, connect to last byte
  bool followRedirects = true;  // false: a 3xx is returned as it is (read its Location)
  // 0: no cap. Otherwise a response body longer than this fails with BodyTooLargeError, stopped
  // as soon as the headers or the bytes received show it.
  std::size_t maxBodyBytes = 0;
  // The answer completes with its status and headers; the body is never read (Response::body
  // stays empty). For checking that a page is there.
  bool headersOnly = false;
  // Every request goes out on a kept-alive connection when one is free. A connection the server
  // closed meanwhile shows only once the request is on it; a POST or PATCH then fails, for the
  // server may have acted on it, unless it is marked repeatable: sending it twice does what sending
  // it once does (an upsert on a key, an update of one row to given values). A repeatable one is
  // sent once more on a new connection when the kept one closed before any byte of the answer.
  // GET, HEAD, PUT and DELETE are sent again in that case whatever the mark (libsoup does so).
  bool repeatable = false;
};

struct Response {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;  // raw bytes as received (content-encoding already undone)

  // First header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
  // The media type without parameters, lower case ("application/json").
  std::string mediaType() const;
  // The body as UTF-8, converted from the charset the Content-Type names. Without a charset, UTF-8
  // when the bytes are valid UTF-8, else ISO-8859-1.
  std::string text() const;
  bool ok() const { return status >= 200 && status < 300; }
};

// Failures where no HTTP answer arrived. Statuses (4xx, 5xx) are answers, not errors.
class HttpError : public std::runtime_error {
 public:
  HttpError(const std::string& message, std::string url)
      : std::runtime_error(message), url_(std::move(url)) {}
  const std::string& url() const { return url_; }

 private:
  std::string url_;
};
class ConnectionRefusedError : public HttpError {
 public:
  using HttpError::HttpError;
};
class HostNotFoundError : public HttpError {
 public:
  using HttpError::HttpError;
};
class TimeoutError : public HttpError {
 public:
  TimeoutError(const std::string& message, std::string url, base::Duration after)
      : HttpError(message, std::move(url)), after_(after) {}
  base::Duration after() const { return after_; }

 private:
  base::Duration after_;
};
class TlsError : public HttpError {
 public:
  using HttpError::HttpError;
};
// The client was closed while the request was in flight.
class CancelledError : public HttpError {
 public:
  using HttpError::HttpError;
};
class InvalidUrlError : public HttpError {
 public:
  using HttpError::HttpError;
};

// The response body ran past Request::maxBodyBytes.
class BodyTooLargeError : public HttpError {
 public:
  using HttpError::HttpError;
};

// Percent-encoding of one query component or path segment (RFC 3986 unreserved kept).
std::string encodeComponent(std::string_view text);
// The same as a form query value: a space becomes "+".
std::string encodeFormComponent(std::string_view text);
// "a=1&b=2" from pairs, each side encoded.
std::string encodeQuery(const std::vector<std::pair<std::string, std::string>>& pairs);
// The pairs of query or form text ("a=1&b=+2" gives a "1", b " 2"); the last of a repeated key.
std::map<std::string, std::string> decodeQuery(std::string_view text);

class HttpClient {
 public:
  struct Options {
    std::string userAgent = "baltrune";
  };
  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();  // aborts what is in flight: those requests fail with CancelledError
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  base::Future<Response> send(Request request);

  base::Future<Response> get(std::string url, Headers headers = {},
                             base::Duration timeLimit = std::chrono::seconds(20));
  base::Future<Response> post(std::string url, std::string body, std::string contentType,
                              Headers headers = {},
                              base::Duration timeLimit = std::chrono::seconds(20));

  // Aborts every request in flight; later sends still work.
  void abortAll();

  // Told as each request of any client starts, on the main thread; what it answers is told of the
  // rest (either may be empty). `answered` is called as the answer comes (or the request fails,
  // times out or is aborted), before whoever awaits it has it: a request sent by what the answer
  // resumes starts after it. `over` is called once the request is over, after whoever awaited the
  // answer has had it: a host counts there the requests of the work at hand (the loads of one
  // browser page). Empty: none is told.
  struct RequestWatch {
    std::function<void()> answered;
    std::function<void()> over;
  };
  using RequestObserver = std::function<RequestWatch()>;
  // Gives the observer it replaces.
  static RequestObserver setRequestObserver(RequestObserver observer);

  // Clients made afterwards trust the certificate authorities in this PEM file instead of the
  // system's (tests point it at the authority their local servers' certificates come from);
  // empty: the system's again. Certificates are always verified. Throws TlsError for a file that
  // holds no readable authority.
  static void setTrustedAuthorities(const std::string& pemFile);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace http
