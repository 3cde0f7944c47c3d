/*
 * Builds the head of an HTTP/1.1 answer and the ready-made answers for refused or failed requests.
 * responseHead joins the status line, date, content headers, the response's own headers and the
 * connection choice in that order; the body is left for the caller to send. bodyless decides which
 * statuses go without content headers, and a header with a line break in it is left out.
 */
#include "backend/server/core/http_response.h"

#include <cstdio>
#include <ctime>

namespace backend::http {
namespace {

// A status missing here still gives a complete status line, with "Unknown" as its text: 418
// becomes "HTTP/1.1 418 Unknown".
const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Entity";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// "Date:" text, made again once a second.
const std::string& httpDate() {
  // Both statics outlive the call, so the returned reference stays valid, but a call in a later
  // second rewrites the text behind it; responseHead copies it at once.
  static std::string text;
  static std::time_t made = 0;
  std::time_t now = std::time(nullptr);
  if (now != made || text.empty()) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
    made = now;
  }
  return text;
}

// A line break in a value would end the header and start one the caller chose.
bool oneLine(std::string_view s) {
  return s.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

bool bodyless(int status) {
  return status < 200 || status == 204 || status == 304;
}

std::string responseHead(const Response& r, bool keepAlive) {
  std::string out;
  out.reserve(256);
  out += "HTTP/1.1 ";
  out += std::to_string(r.status);
  out += ' ';
  out += reason(r.status);
  out += "\r\nServer: oskendel_backend\r\nDate: ";
  out += httpDate();
  out += "\r\n";
  // A 204 or 304 gets neither Content-Type nor Content-Length from here, even if the Response
  // holds a body.
  if (!bodyless(r.status)) {
    if (!r.contentType.empty() && oneLine(r.contentType)) {
      out += "Content-Type: ";
      out += r.contentType;
      out += "\r\n";
    }
    // Written for an empty body too, as 0: on a kept connection the client needs it to find where
    // the answer ends.
    out += "Content-Length: ";
    out += std::to_string(r.body.size());
    out += "\r\n";
  }
  for (const auto& [k, v] : r.headers) {
    // The whole header is dropped, not cut at the break; the others still go out.
    if (!oneLine(k) || !oneLine(v)) continue;
    out += k;
    out += ": ";
    out += v;
    out += "\r\n";
  }
  // The second line break is the empty line that ends the head, so this must be appended last.
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

Response errorResponse(int status) {
  if (status == 413)
    return Response::json(413, {{"code", "PGRST413"},
                                {"message", "Request body is too large"},
                                {"details", nullptr},
                                {"hint", nullptr}});
  return Response::empty(status);
}

Response internalError(const Request& request, const std::exception& e) {
  // The exception text goes to stderr only; the client gets the fixed message below, with nothing
  // from what() in it.
  std::fprintf(stderr, "oskendel_backend: %s %s: %s\n", request.method.c_str(),
               request.path.c_str(), e.what());
  return Response::json(500, {{"code", "PGRST000"},
                              {"message", "internal server error"},
                              {"details", nullptr},
                              {"hint", nullptr}});
}

Response upgradeRefusal() {
  return Response::json(501, {{"message", "Protocol upgrade is not supported"}});
}

}  // namespace backend::http
