/*
 * Runs request text through RequestParser and checks what comes out: the parsed fields for good
 * input, the refusal status for bad input. parseAll does the feeding and hands back both the
 * requests taken and the error status. The field and refusal tests run each input twice, whole and
 * one byte at a time, because a connection may split the bytes anywhere and the result must not
 * depend on it.
 */
#include "backend/server/core/http_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace backend::http {
namespace {

using State = RequestParser::State;

// Low limits let short inputs cross them: a Content-Length of 65 is one over the body limit, and a
// header value of 2000 bytes is over the 1024 for the head.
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
  // Polls until no further request is ready, since one feed can complete several. take() must
  // follow each Ready, as it moves the parser on to the next request. Returns NeedMore or Failed,
  // and stores a status only for Failed, so *failed stays 0 on good input.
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
      // After a failure the remaining bytes are not fed, so the first error status is the one
      // reported.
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
      // Must hold before got[0] is read below.
      ASSERT_EQ(got.size(), 1u);
      const Request& r = got[0].request;
      EXPECT_EQ(r.method, c.method);
      EXPECT_EQ(r.path, c.path);
      EXPECT_EQ(r.rawQuery, c.rawQuery);
      EXPECT_EQ(r.body, c.body);
      // A missing header shows up as "-" in the failure text instead of at() throwing.
      for (const auto& [k, v] : c.headers) EXPECT_EQ(r.headers.count(k) ? r.headers.at(k) : "-", v);
      EXPECT_EQ(got[0].keepAlive, c.keepAlive);
    }
  }
}

TEST(RequestParser, PipelinedRequestsComeOutInOrder) {
  int failed;
  // The first body ends after "abc", so the G of GET is already the next request's first byte;
  // Content-Length alone marks the border. The second request gives no length and so has an empty
  // body, and the third ends with its zero-size chunk.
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
  // Chunk sizes are hexadecimal and add up: 20 and 21 mean 32 and 33, together 65 against a limit
  // of 64, so the 413 comes at the second size line, before its data. A length too large for 64
  // bits is also 413, not 400. The unfinished 2000-byte header must give 431 without its closing
  // empty line. The last input states its length of 15 because it contains zero bytes, where a
  // plain literal would be cut off.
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

}  // namespace
}  // namespace backend::http
