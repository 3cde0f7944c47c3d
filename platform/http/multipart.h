// Multipart request bodies (RFC 2046 framing): multipart/form-data for HTML-style form uploads and
// multipart/related for metadata sent with its media in one request. Also the reverse, so local
// test servers can read what a client sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_client.h"

namespace http {

struct BodyPart {
  Headers headers;  // written in this order, each "Name: value"
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  // The Content-Disposition's name and filename parameters (form-data parts).
  std::optional<std::string> formName() const;
  std::optional<std::string> fileName() const;
};

class MultipartBody {
 public:
  // subtype: "form-data", "related", "mixed"...; typeParameter: the "type" parameter of
  // multipart/related (the root part's media type), empty for none.
  explicit MultipartBody(std::string subtype, std::string typeParameter = {});
  static MultipartBody formData() { return MultipartBody("form-data"); }
  static MultipartBody related(std::string rootType = {}) {
    return MultipartBody("related", std::move(rootType));
  }

  // A text field of a form.
  MultipartBody& addField(std::string_view name, std::string value);
  // A file field of a form; contentType empty gives application/octet-stream.
  MultipartBody& addFile(std::string_view name, std::string_view fileName, std::string contentType,
                         std::string bytes);
  // Any part with a Content-Type of its own (the parts of multipart/related).
  MultipartBody& addPart(std::string contentType, std::string bytes, Headers extraHeaders = {});

  // Sets the boundary instead of a random one; std::invalid_argument when it is not a valid
  // boundary (1..70 characters of RFC 2046's set, not ending in a blank).
  MultipartBody& setBoundary(std::string boundary);

  const std::vector<BodyPart>& parts() const { return parts_; }

  // The Content-Type header: "multipart/<subtype>; boundary=...". The boundary is chosen (once)
  // so that it occurs in no part.
  std::string contentType() const;
  std::string encode() const;
  // A request of that method and address carrying this body.
  Request toRequest(Method method, std::string url) const;

 private:
  const std::string& boundary() const;
  std::string subtype_;
  std::string typeParameter_;
  std::vector<BodyPart> parts_;
  mutable std::string boundary_;
};

// A multipart body read back: nullopt when the content type is not multipart with a boundary or
// the framing is broken (no closing delimiter, a part without its header block).
std::optional<std::vector<BodyPart>> parseMultipart(std::string_view contentType,
                                                    std::string_view body);

// A parameter of a header value such as Content-Type or Content-Disposition ("boundary",
// "name"), with quotes and backslash escapes undone.
std::optional<std::string> headerParameter(std::string_view headerValue, std::string_view name);

}  // namespace http
