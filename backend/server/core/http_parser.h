#pragma once

// The HTTP/1.1 request parser of the workers' own HTTP layer, over one connection's bytes.
#include <cstddef>
#include <string>

#include "backend/server/core/http.h"

namespace backend::http {

struct Limits {
  size_t maxHeaderBytes = 64 * 1024;  // request line and headers (and a chunked body's trailers)
  long long maxBodyBytes = 50LL * 1024 * 1024;
};

struct ParsedRequest {
  Request request;
  bool keepAlive = true;
  bool websocketUpgrade = false;  // "Connection: upgrade" with "Upgrade: websocket"
};

// Parses the requests of one connection in order; bytes after a request stay buffered for the
// next one (pipelining).
class RequestParser {
 public:
  enum class State { NeedMore, Ready, Failed };
  explicit RequestParser(Limits limits) : limits_(limits) {}

  void feed(const char* data, size_t size);
  State poll();
  // After Ready: the request; the parser goes on with the next one.
  ParsedRequest take();
  // The head asked for "100-continue" and the body has not come yet.
  bool wantsContinue() const { return expectContinue_ && !continueSent_ && stage_ != Stage::Head; }
  void continueSent() { continueSent_ = true; }
  // After Failed: the status to answer with (400, 408, 413, 417, 431, 501, 505).
  int errorStatus() const { return errorStatus_; }
  const std::string& errorMessage() const { return errorMessage_; }
  // Whether part of a request has been received.
  bool midRequest() const { return stage_ != Stage::Head || pos_ < buf_.size(); }
  // Whether part of a request's head, and not all of it, has been received.
  bool midHead() const { return stage_ == Stage::Head && pos_ < buf_.size(); }
  // The bytes received past the last request taken (for a protocol handler taking over).
  std::string leftover() const { return buf_.substr(pos_); }

 private:
  enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Ready, Failed };
  State fail(int status, std::string message);
  bool parseHead(const char* begin, const char* end);
  // Moves what has come of the body (or chunk) into the request; true once all of it has.
  bool takeBody();
  size_t available() const { return buf_.size() - pos_; }

  Limits limits_;
  std::string buf_;
  size_t pos_ = 0;
  size_t scanFrom_ = 0;  // where to go on looking for the end of the head
  Stage stage_ = Stage::Head;
  unsigned long long remaining_ = 0;  // of the body or the current chunk
  size_t trailerBytes_ = 0;
  bool expectContinue_ = false, continueSent_ = false;
  int errorStatus_ = 0;
  std::string errorMessage_;
  ParsedRequest current_;
};

}  // namespace backend::http
