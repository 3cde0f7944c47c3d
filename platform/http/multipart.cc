/*
 * Builds multipart bodies part by part and reads them back from bytes. The add methods append
 * finished parts to parts_, and the boundary is settled only when contentType() or encode() first
 * asks boundary() for it, so both give the same one. Each later request checks the parts again,
 * because parts may have been added since. parseMultipart() goes the other way, taking the
 * boundary from the content type with headerParameter(), which formName() and fileName() also use
 * on a part's Content-Disposition.
 */
#include "platform/http/multipart.h"

#include <cctype>
#include <stdexcept>

#include "base/secure_random.h"

namespace http {
namespace {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for a negative char, which bytes
  // above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isBoundaryChar(char c) {
  static constexpr std::string_view extra = "'()+_,-./:=? ";
  return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
}

// The allowed set has no double quote, backslash or line break, which is why contentType() can put
// a boundary between quotes without escaping it. A blank is allowed inside but not at the end.
bool validBoundary(std::string_view b) {
  if (b.empty() || b.size() > 70 || b.back() == ' ') return false;
  for (char c : b)
    if (!isBoundaryChar(c)) return false;
  return true;
}

void checkHeaderText(std::string_view text) {
  // Either character alone is enough to refuse the text, so a bare line feed throws as well.
  if (text.find_first_of("\r\n") != std::string_view::npos)
    throw std::invalid_argument("multipart header holds a line break");
}

// A form-data name or filename quoted as browsers write it (the quote and line breaks
// percent-encoded, so no value can end the parameter or the header line); a backslash is escaped
// so that readers that undo quoted-string escapes get it back.
std::string quotedFormValue(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"')
      out += "%22";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  out += '"';
  return out;
}

// Gives the 9-character prefix and 32 hex digits, 41 characters in all. This value does not pass
// through validBoundary(), so a changed prefix must stay within its 70 characters and its
// character set, or parseMultipart() will refuse the result.
std::string randomBoundary() {
  unsigned char bytes[16];
  base::secureRandomBytes(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out = "baltrune-";
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

bool occursIn(const std::vector<BodyPart>& parts, std::string_view boundary) {
  // Looks for the dashes and boundary anywhere, not only after a line break. That is stricter than
  // the parser needs, but it also covers a body that begins with the delimiter.
  const std::string delimiter = "--" + std::string(boundary);
  for (const auto& p : parts) {
    if (p.body.find(delimiter) != std::string::npos) return true;
    for (const auto& [k, v] : p.headers)
      if (v.find(delimiter) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> headerParameter(std::string_view v, std::string_view name) {
  const std::string wanted = asciiLower(name);
  // Whatever stands before the first semicolon is the value itself, such as "form-data", and holds
  // no parameters.
  size_t i = v.find(';');
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  auto skipBlanks = [&] {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  };
  while (i < v.size()) {
    skipBlanks();
    const size_t keyStart = i;
    while (i < v.size() && v[i] != '=' && v[i] != ';') ++i;
    const std::string key = asciiLower(trimBlanks(v.substr(keyStart, i - keyStart)));
    std::string value;
    if (i < v.size() && v[i] == '=') {
      ++i;
      skipBlanks();
      if (i < v.size() && v[i] == '"') {
        for (++i; i < v.size() && v[i] != '"'; ++i) {
          // The character after a backslash is taken as it is, so an escaped quote does not end
          // the value. A backslash that is the last character of the header is kept.
          if (v[i] == '\\' && i + 1 < v.size()) ++i;
          value += v[i];
        }
        while (i < v.size() && v[i] != ';') ++i;
      } else {
        const size_t start = i;
        while (i < v.size() && v[i] != ';') ++i;
        value = std::string(trimBlanks(v.substr(start, i - start)));
      }
    }
    // Compared only after the value has been consumed, so a semicolon inside an earlier quoted
    // value does not start a new parameter. The first match wins, and a parameter without "="
    // gives an empty string rather than nullopt.
    if (key == wanted) return value;
    ++i;
  }
  return std::nullopt;
}

// Names match without regard to case, and the first of several equal headers is returned.
std::optional<std::string> BodyPart::header(std::string_view name) const {
  const std::string wanted = asciiLower(name);
  for (const auto& [k, v] : headers)
    if (asciiLower(k) == wanted) return v;
  return std::nullopt;
}

std::optional<std::string> BodyPart::formName() const {
  auto cd = header("Content-Disposition");
  return cd ? headerParameter(*cd, "name") : std::nullopt;
}

std::optional<std::string> BodyPart::fileName() const {
  auto cd = header("Content-Disposition");
  return cd ? headerParameter(*cd, "filename") : std::nullopt;
}

MultipartBody::MultipartBody(std::string subtype, std::string typeParameter)
    : subtype_(std::move(subtype)), typeParameter_(std::move(typeParameter)) {
  checkHeaderText(subtype_);
  checkHeaderText(typeParameter_);
}

MultipartBody& MultipartBody::addField(std::string_view name, std::string value) {
  BodyPart part;
  part.headers.emplace_back("Content-Disposition", "form-data; name=" + quotedFormValue(name));
  part.body = std::move(value);
  parts_.push_back(std::move(part));
  return *this;
}

MultipartBody& MultipartBody::addFile(std::string_view name, std::string_view fileName,
                                      std::string contentType, std::string bytes) {
  // Only the content type needs this check; quotedFormValue() already encodes line breaks in the
  // two names.
  checkHeaderText(contentType);
  BodyPart part;
  part.headers.emplace_back("Content-Disposition", "form-data; name=" + quotedFormValue(name) +
                                                       "; filename=" + quotedFormValue(fileName));
  part.headers.emplace_back("Content-Type",
                            contentType.empty() ? "application/octet-stream" : contentType);
  part.body = std::move(bytes);
  parts_.push_back(std::move(part));
  return *this;
}

MultipartBody& MultipartBody::addPart(std::string contentType, std::string bytes,
                                      Headers extraHeaders) {
  checkHeaderText(contentType);
  // The part is built locally and appended last, so a refused extra header throws with parts_
  // unchanged.
  BodyPart part;
  part.headers.emplace_back("Content-Type", std::move(contentType));
  for (auto& [k, v] : extraHeaders) {
    checkHeaderText(k);
    checkHeaderText(v);
    part.headers.emplace_back(std::move(k), std::move(v));
  }
  part.body = std::move(bytes);
  parts_.push_back(std::move(part));
  return *this;
}

MultipartBody& MultipartBody::setBoundary(std::string boundary) {
  if (!validBoundary(boundary)) throw std::invalid_argument("not a multipart boundary");
  boundary_ = std::move(boundary);
  return *this;
}

// Const to callers, yet the first call stores the boundary in the mutable boundary_. A random one
// is redrawn until no part holds it. Once stored, a random boundary is treated like one from
// setBoundary(): a clash throws instead of drawing anew, since contentType() may already have
// handed it out.
const std::string& MultipartBody::boundary() const {
  if (boundary_.empty()) {
    do {
      boundary_ = randomBoundary();
    } while (occursIn(parts_, boundary_));
  } else if (occursIn(parts_, boundary_)) {
    throw std::invalid_argument("the multipart boundary occurs in a part");
  }
  return boundary_;
}

std::string MultipartBody::contentType() const {
  // Quoted because the allowed characters include some, such as ":" and "=", that an unquoted
  // parameter value may not hold.
  std::string out = "multipart/" + subtype_ + "; boundary=\"" + boundary() + "\"";
  if (!typeParameter_.empty()) out += "; type=\"" + typeParameter_ + "\"";
  return out;
}

std::string MultipartBody::encode() const {
  const std::string delimiter = "--" + boundary();
  std::string out;
  for (const auto& part : parts_) {
    out += delimiter;
    out += "\r\n";
    for (const auto& [k, v] : part.headers) {
      out += k;
      out += ": ";
      out += v;
      out += "\r\n";
    }
    out += "\r\n";
    out += part.body;
    // This line break belongs to the next delimiter, not to the body; parseMultipart() takes it
    // off again. With no parts at all the output is just the closing delimiter.
    out += "\r\n";
  }
  out += delimiter;
  out += "--\r\n";
  return out;
}

Request MultipartBody::toRequest(Method method, std::string url) const {
  Request r;
  r.method = method;
  r.url = std::move(url);
  r.contentType = contentType();
  r.body = encode();
  return r;
}

std::optional<std::vector<BodyPart>> parseMultipart(std::string_view contentType,
                                                    std::string_view body) {
  // The prefix "multipart/" is 10 characters long; any subtype after it is accepted.
  if (asciiLower(trimBlanks(contentType.substr(0, 10))) != "multipart/") return std::nullopt;
  auto boundary = headerParameter(contentType, "boundary");
  if (!boundary || !validBoundary(*boundary)) return std::nullopt;
  const std::string delimiter = "--" + *boundary;

  // The first delimiter opens the text or follows a line break; before it is preamble.
  size_t pos = 0;
  if (body.substr(0, delimiter.size()) != delimiter) {
    pos = body.find("\r\n" + delimiter);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += 2;
  }
  const std::string inner = "\r\n" + delimiter;
  std::vector<BodyPart> parts;
  // At the top of each round pos is at the first dash of a delimiter. It moves only past text
  // already matched, so it stays within body.size() and substr() cannot throw.
  while (true) {
    pos += delimiter.size();
    // The closing delimiter ends the parse, and anything after it is ignored.
    if (body.substr(pos, 2) == "--") return parts;
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    BodyPart part;
    // A part without headers has its empty line right here, so the loop is skipped. If the text
    // runs out, substr() gives less than a line break, find() fails and the body is refused.
    while (body.substr(pos, 2) != "\r\n") {
      size_t eol = body.find("\r\n", pos);
      if (eol == std::string_view::npos) return std::nullopt;
      std::string_view line = body.substr(pos, eol - pos);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      part.headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))),
                                std::string(trimBlanks(line.substr(colon + 1))));
      pos = eol + 2;
    }
    pos += 2;
    // Searching for the line break together with the delimiter leaves the body's own breaks alone:
    // "x\r\n\r\n--q" gives the body "x\r\n".
    size_t end = body.find(inner, pos);
    if (end == std::string_view::npos) return std::nullopt;
    part.body = std::string(body.substr(pos, end - pos));
    parts.push_back(std::move(part));
    // Steps over the line break only, back to the first dash for the next round.
    pos = end + 2;
  }
}

}  // namespace http
