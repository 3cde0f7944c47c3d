/*
 * Checks the multipart writer and reader from three sides: exact bytes for fixed boundaries,
 * bodies written and then parsed back, and a request read by libsoup's own parser on a local
 * server. Tests that compare whole bodies set the boundary, since a random one would change the
 * bytes on each run. Tables of cases cover malformed framing and header parameters.
 */
#include "platform/http/multipart.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"

namespace http {
namespace {

using namespace std::string_literals;

TEST(MultipartBody, FormDataOnTheWire) {
  auto body = MultipartBody::formData();
  // The s suffix keeps the zero byte and what follows it; a plain literal converted to std::string
  // would end there. The expected text below needs it for the same reason.
  body.addField("deviceId", "baltrune")
      .addFile("assetData", "Roof_01.jpg", "", "\xff\xd8\0bytes"s)
      .setBoundary("b0");
  EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=\"b0\"");
  EXPECT_EQ(body.encode(),
            "--b0\r\n"
            "Content-Disposition: form-data; name=\"deviceId\"\r\n"
            "\r\n"
            "baltrune\r\n"
            "--b0\r\n"
            "Content-Disposition: form-data; name=\"assetData\"; filename=\"Roof_01.jpg\"\r\n"
            "Content-Type: application/octet-stream\r\n"
            "\r\n"
            "\xff\xd8\0bytes\r\n"
            "--b0--\r\n"s);
}

TEST(MultipartBody, RelatedOnTheWire) {
  auto body = MultipartBody::related();
  body.addPart("application/json; charset=UTF-8", R"({"name":"a.jpg"})")
      .addPart("image/jpeg", "JPEG")
      .setBoundary("rel");
  EXPECT_EQ(body.contentType(), "multipart/related; boundary=\"rel\"");
  EXPECT_EQ(body.encode(),
            "--rel\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"name\":\"a.jpg\"}\r\n"
            "--rel\r\nContent-Type: image/jpeg\r\n\r\nJPEG\r\n"
            "--rel--\r\n");
  // The type parameter appears only when a root type is given, as the header without one above
  // shows.
  EXPECT_EQ(MultipartBody::related("application/json").setBoundary("x").contentType(),
            "multipart/related; boundary=\"x\"; type=\"application/json\"");
}

TEST(MultipartBody, BoundaryNeverOccursInAPart) {
  // A part that holds the delimiter of a chosen boundary is refused rather than cut short.
  auto fixed = MultipartBody::formData();
  // setBoundary() checks only the characters, so it accepts "b0" here; the clash with the field's
  // text comes out when encode() asks for the boundary.
  fixed.addField("a", "x\r\n--b0--\r\ny").setBoundary("b0");
  EXPECT_THROW(fixed.encode(), std::invalid_argument);

  // A random boundary is fresh per body and absent from every part.
  auto first = MultipartBody::formData();
  first.addField("a", "1");
  auto second = MultipartBody::formData();
  second.addField("a", "1");
  EXPECT_NE(first.contentType(), second.contentType());
  const auto boundary = headerParameter(first.contentType(), "boundary");
  ASSERT_TRUE(boundary);
  // With no preamble written, the delimiter must stand at offset 0.
  EXPECT_EQ(first.encode().find("--" + *boundary), 0u);
  EXPECT_EQ(first.contentType(), first.contentType()) << "chosen once";

  // In turn: an empty boundary, one ending in a blank, one with a quote that would end the quoted
  // parameter, and one with a line break.
  for (const char* bad : {"", "ends with a blank ", "has\"quote", "x\r\ny"})
    EXPECT_THROW(MultipartBody::formData().setBoundary(bad), std::invalid_argument) << bad;
}

TEST(MultipartBody, NamesCannotBreakOutOfTheirHeader) {
  auto body = MultipartBody::formData();
  // The field name tries to close its quotes and add a filename parameter; the file name tries to
  // start a header line of its own.
  body.addField("a\"; filename=\"evil", "v")
      .addFile("f", "we\"ird\r\nX-Injected: 1\\.jpg", "image/png", "p")
      .setBoundary("b");
  const std::string wire = body.encode();
  EXPECT_EQ(wire.find("\r\nX-Injected"), std::string::npos);
  auto parts = parseMultipart(body.contentType(), wire);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  // The percent codes stay in what is read back, because headerParameter() undoes backslash
  // escapes only. The backslash in the file name below does come back as a single one.
  EXPECT_EQ((*parts)[0].formName(), "a%22; filename=%22evil");
  EXPECT_EQ((*parts)[0].fileName(), std::nullopt);
  EXPECT_EQ((*parts)[1].fileName(), "we%22ird%0D%0AX-Injected: 1\\.jpg");
  EXPECT_EQ((*parts)[1].header("content-type"), "image/png");

  EXPECT_THROW(MultipartBody::related().addPart("text/plain\r\nX: 1", "b"), std::invalid_argument);
  EXPECT_THROW(MultipartBody::related().addPart("text/plain", "b", {{"X-A", "1\n2"}}),
               std::invalid_argument);
}

TEST(MultipartParse, ReadsBackWhatWasWritten) {
  auto body = MultipartBody::related();
  // Holds a zero byte, a line that looks like a delimiter, and line breaks at the end, so a parser
  // that trimmed the body or stopped at any dashes would fail here.
  const std::string binary = "\0\r\n--not-the-boundary\r\n\r\n"s;
  body.addPart("application/json", "{}", {{"Content-ID", "<meta>"}})
      .addPart("application/octet-stream", binary)
      .addPart("text/plain", "");
  // The two calls may run in either order: whichever comes first draws the random boundary, and
  // the other reuses it.
  auto parts = parseMultipart(body.contentType(), body.encode());
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].header("Content-ID"), "<meta>");
  EXPECT_EQ((*parts)[0].body, "{}");
  EXPECT_EQ((*parts)[1].body, binary);
  EXPECT_EQ((*parts)[2].body, "");
}

TEST(MultipartParse, BrokenFramingIsRefused) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    bool ok;
  };
  // The first two rows show what is tolerated: text before the first delimiter, a part with no
  // headers, blanks after a delimiter, a type in mixed case, and a closing delimiter with or
  // without a final line break. Each later row breaks one thing in an otherwise readable body.
  const std::vector<Case> cases = {
      {"preamble and a part without headers", "multipart/mixed; boundary=q",
       "ignored\r\n--q\r\n\r\nbody\r\n--q--", true},
      {"unquoted boundary, padding after it", "Multipart/Form-Data; boundary=q",
       "--q  \r\nA: b\r\n\r\nx\r\n--q--\r\n", true},
      {"not multipart", "application/json; boundary=q", "--q\r\n\r\nx\r\n--q--", false},
      {"no boundary", "multipart/form-data", "--q\r\n\r\nx\r\n--q--", false},
      {"no closing delimiter", "multipart/form-data; boundary=q", "--q\r\n\r\nx\r\n", false},
      {"no delimiter at all", "multipart/form-data; boundary=q", "just text", false},
      {"header line without colon", "multipart/form-data; boundary=q",
       "--q\r\nbroken\r\n\r\nx\r\n--q--", false},
      {"text after the delimiter", "multipart/form-data; boundary=q", "--qx\r\n\r\nx\r\n--q--",
       false},
  };
  for (const auto& c : cases) {
    auto parts = parseMultipart(c.contentType, c.body);
    EXPECT_EQ(parts.has_value(), c.ok) << c.name;
  }
}

TEST(MultipartParse, HeaderParameters) {
  struct Case {
    std::string header;
    std::string name;
    std::optional<std::string> expected;
  };
  // The third row asks for the parameter after a quoted semicolon, which fails if the value is
  // split there. In the fourth, the header text itself holds two backslashes and escaped quotes,
  // which read back as one backslash and plain quotes. The last two give nullopt, for a missing
  // parameter and for a header with no parameters.
  const std::vector<Case> cases = {
      {"form-data; name=\"a\"; filename=\"b.jpg\"", "filename", "b.jpg"},
      {"form-data; NAME=plain ; x=1", "name", "plain"},
      {"form-data; name=\"semi;colon\"; filename=\"f\"", "filename", "f"},
      {"form-data; name=\"back\\\\slash \\\"q\\\"\"", "name", "back\\slash \"q\""},
      {"form-data; filename=\"b\"", "name", std::nullopt},
      {"form-data", "name", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(headerParameter(c.header, c.name), c.expected) << c.header;
}

// libsoup's own multipart reader on the server side takes what the client sends.
TEST(MultipartBody, ReadByAnotherImplementation) {
  std::vector<std::string> seen;
  testing::LocalServer server([&](SoupServerMessage* msg, const std::string&) {
    GBytes* raw = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    SoupMultipart* mp =
        soup_multipart_new_from_message(soup_server_message_get_request_headers(msg), raw);
    // The flattened bytes are the handler's own reference, released here so that the early return
    // below needs no cleanup.
    g_bytes_unref(raw);
    if (!mp) {
      testing::LocalServer::respond(msg, 400, "text/plain", "not multipart");
      return;
    }
    for (int i = 0; i < soup_multipart_get_length(mp); ++i) {
      SoupMessageHeaders* headers = nullptr;
      GBytes* bytes = nullptr;
      // The headers and bytes still belong to mp, so they are not released here, and what is
      // needed is copied into seen before mp is freed.
      soup_multipart_get_part(mp, i, &headers, &bytes);
      char* disposition = nullptr;
      GHashTable* params = nullptr;
      std::string name;
      if (soup_message_headers_get_content_disposition(headers, &disposition, &params)) {
        // The filename is tried first because a file part carries both parameters; a text field
        // falls back to its name. Either is copied before the table that owns it is destroyed.
        if (auto* n = static_cast<const char*>(g_hash_table_lookup(params, "filename")))
          name = n;
        else if (auto* n2 = static_cast<const char*>(g_hash_table_lookup(params, "name")))
          name = n2;
        g_free(disposition);
        g_hash_table_destroy(params);
      }
      gsize size = 0;
      auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      // g_bytes_get_data() may return null for an empty part, and a std::string must not be built
      // from a null pointer.
      seen.push_back(name + "=" + std::string(data ? data : "", size));
    }
    soup_multipart_free(mp);
    testing::LocalServer::respond(msg, 201, "text/plain", "ok");
  });
  HttpClient client;
  auto body = MultipartBody::formData();
  // The file's bytes include a zero byte, two dashes and a final line break, so the comparison
  // below shows that the length and the ending survive the trip.
  body.addField("fileCreatedAt", "2024-03-05T10:00:00.000Z")
      .addFile("assetData", "Roof 01.jpg", "image/jpeg", "\0\x01--\r\n"s);
  // The handler fills seen before it answers, so the list is complete once the 201 has arrived.
  Response res = base::runUntil(client.send(body.toRequest(Method::kPost, server.url("/up"))));
  EXPECT_EQ(res.status, 201) << res.body;
  EXPECT_EQ(seen, (std::vector<std::string>{"fileCreatedAt=2024-03-05T10:00:00.000Z",
                                            "Roof 01.jpg=\0\x01--\r\n"s}));
}

}  // namespace
}  // namespace http
