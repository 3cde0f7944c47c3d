/*
 * Answers Drive-style requests from the in-memory map files, which tests can also fill and read
 * directly. The server passes a request to handle, which logs it, checks the token and
 * supportsAllDrives, and then picks a branch by path segments and method. Listing with a query
 * runs its text through QueryParser afresh for each file; the parser computes the result as it
 * reads, building no tree, and reports bad text by throwing std::invalid_argument, which list
 * turns into a 400. Uploads and creations both store through add, and the later branches find the
 * file by its id.
 */
#include "platform/http/testing/fake_google_drive.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/http/multipart.h"

namespace http::testing {

namespace {

// Drive's query text: literals in single quotes where "\'" is a quote and "\\" a backslash.
class QueryParser {
 public:
  // Both arguments are held by reference, so a parser must not outlive them; driveQueryMatches
  // builds and drops one within a single expression.
  QueryParser(const std::string& text, const DriveQueryFile& file) : text_(text), file_(file) {}

  // Text left over after a full expression is an error: "trashed = false x" fails at the x.
  bool parse() {
    bool result = orExpr();
    skipBlanks();
    if (at_ != text_.size()) fail("unexpected text");
    return result;
  }

 private:
  struct Token {
    enum Kind { kWord, kString, kSymbol, kEnd } kind;
    std::string text;
  };

  // The position is where reading stopped, which may be past the token at fault.
  [[noreturn]] void fail(const std::string& why) {
    throw std::invalid_argument("Invalid Value: " + why + " at " + std::to_string(at_));
  }
  void skipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  // Reading ahead moves at_ and then puts it back, so next returns the same token again. Malformed
  // text throws here just as it does in next.
  Token peek() {
    const std::size_t saved = at_;
    Token t = next();
    at_ = saved;
    return t;
  }
  // The kind travels with the text so that a quoted 'or' stays a string and is not taken for the
  // operator. At the end of the text it returns kEnd without moving, so it can be called again.
  Token next() {
    skipBlanks();
    if (at_ >= text_.size()) return {Token::kEnd, ""};
    const char c = text_[at_];
    if (c == '\'') {
      std::string value;
      ++at_;
      while (true) {
        if (at_ >= text_.size()) fail("unterminated string");
        const char d = text_[at_++];
        if (d == '\'') break;
        // The backslash is dropped and the character after it kept, so 'it\'s' yields it's. Taking
        // both characters here keeps an escaped quote from ending the string.
        if (d == '\\') {
          if (at_ >= text_.size()) fail("unterminated string");
          const char e = text_[at_++];
          if (e != '\'' && e != '\\') fail("bad escape");
          value += e;
        } else {
          value += d;
        }
      }
      return {Token::kString, value};
    }
    if (c == '(' || c == ')' || c == '=') return {Token::kSymbol, std::string(1, text_[at_++])};
    if (c == '!' && at_ + 1 < text_.size() && text_[at_ + 1] == '=') {
      at_ += 2;
      return {Token::kSymbol, "!="};
    }
    // Words are letters only: "name2" reads as name, and the next read fails at the 2. A lone "!"
    // also gets here and leaves the word empty.
    std::string word;
    while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_]))) {
      word += text_[at_++];
    }
    if (word.empty()) fail("unexpected character");
    return {Token::kWord, word};
  }
  bool isWord(const Token& t, const char* w) { return t.kind == Token::kWord && t.text == w; }

  bool orExpr() {
    bool value = andExpr();
    while (isWord(peek(), "or")) {
      next();
      // The call stands on the left of || because a true value would otherwise skip it and leave
      // the right side unread. The text must be consumed even when the result is already known.
      value = andExpr() || value;
    }
    return value;
  }
  // Binds tighter than or: "a or b and c" groups as a or (b and c). The right side is again parsed
  // before the && so that it is always read.
  bool andExpr() {
    bool value = unary();
    while (isWord(peek(), "and")) {
      next();
      value = unary() && value;
    }
    return value;
  }
  bool unary() {
    Token t = peek();
    if (isWord(t, "not")) {
      next();
      // Recursing into unary, not orExpr, ties not to the next operand alone: "not a and b" means
      // (not a) and b.
      return !unary();
    }
    if (t.kind == Token::kSymbol && t.text == "(") {
      next();
      bool value = orExpr();
      Token close = next();
      if (close.kind != Token::kSymbol || close.text != ")") fail("missing )");
      return value;
    }
    return comparison();
  }
  bool comparison() {
    Token left = next();
    if (left.kind == Token::kString) {
      // Here the value comes first and the field last, as in "'root' in parents".
      if (!isWord(next(), "in") || !isWord(next(), "parents")) fail("expected in parents");
      return std::find(file_.parents.begin(), file_.parents.end(), left.text) !=
             file_.parents.end();
    }
    if (left.kind != Token::kWord) fail("expected a field");
    Token op = next();
    Token value = next();
    if (left.text == "trashed") {
      if (op.text != "=" && op.text != "!=") fail("bad operator for trashed");
      if (!isWord(value, "true") && !isWord(value, "false")) fail("expected true or false");
      // For a file not in the trash, "trashed != true" makes equal (false == true), which is
      // false, and the negation below returns true.
      const bool equal = file_.trashed == (value.text == "true");
      return op.text == "=" ? equal : !equal;
    }
    std::string field;
    if (left.text == "name")
      field = file_.name;
    else if (left.text == "mimeType")
      field = file_.mimeType;
    else
      fail("unknown field " + left.text);
    if (value.kind != Token::kString) fail("expected a string");
    if (op.kind == Token::kSymbol && op.text == "=") return field == value.text;
    if (op.kind == Token::kSymbol && op.text == "!=") return field != value.text;
    if (isWord(op, "contains")) return field.find(value.text) != std::string::npos;
    fail("bad operator");
  }

  const std::string& text_;
  const DriveQueryFile& file_;
  std::size_t at_ = 0;
};

// Splits before decoding, so an escaped slash stays inside its segment. The scan starts at 1 to
// pass the leading slash, and a trailing slash adds an empty segment: "/a/" gives "a" and "".
std::vector<std::string> pathSegments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t at = 1;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    // GLib returns null for an invalid escape, which becomes an empty segment here; g_free accepts
    // null.
    char* decoded = g_uri_unescape_string(path.substr(at, end - at).c_str(), nullptr);
    out.emplace_back(decoded ? decoded : "");
    g_free(decoded);
    at = end + 1;
  }
  return out;
}

nlohmann::json error(int code, const std::string& message) {
  return {{"error", {{"code", code}, {"message", message}}}};
}

}  // namespace

// An empty q throws, since a comparison is expected, so list tests for it before calling.
bool driveQueryMatches(const std::string& q, const DriveQueryFile& file) {
  return QueryParser(q, file).parse();
}

// The OAuth server is kept by reference and must outlive this object. server_ is the last member
// declared, so the handler's other state is built before it and destroyed after it.
FakeGoogleDrive::FakeGoogleDrive(const FakeGoogleOAuth& oauth)
    : oauth_(oauth),
      server_([this](SoupServerMessage* msg, const std::string& path) { handle(msg, path); }) {}

std::string FakeGoogleDrive::nextId() {
  return "drv" + std::to_string(++next_) + "Xz";
}

// A given id is kept and replaces any file already stored under it. The id is copied out before
// the move empties the file.
std::string FakeGoogleDrive::add(File file) {
  if (file.id.empty()) file.id = nextId();
  const std::string id = file.id;
  files[id] = std::move(file);
  return id;
}

// The pointers lead into the map's nodes: adding other files leaves them valid, erasing the file
// they point to does not.
std::vector<const FakeGoogleDrive::File*> FakeGoogleDrive::childrenNamed(
    const std::string& parent, const std::string& name, const std::string& mimeType) const {
  std::vector<const File*> out;
  for (const auto& [id, f] : files) {
    if (f.name == name && f.mimeType == mimeType &&
        std::find(f.parents.begin(), f.parents.end(), parent) != f.parents.end()) {
      out.push_back(&f);
    }
  }
  return out;
}

void FakeGoogleDrive::list(SoupServerMessage* msg,
                           const std::map<std::string, std::string>& query) {
  const std::string q = query.count("q") ? query.at("q") : "";
  queries.push_back(q);
  nlohmann::json found = nlohmann::json::array();
  try {
    for (const auto& [id, f] : files) {
      // Deleted files leave the map at once, so those still here count as not trashed. Results
      // follow the string order of ids, with drv10Xz before drv2Xz.
      if (q.empty() || driveQueryMatches(q, {f.name, f.mimeType, f.parents, false})) {
        found.push_back({{"id", f.id}, {"name", f.name}});
      }
    }
  } catch (const std::invalid_argument& e) {
    return respondJson(msg, 400, error(400, e.what()).dump());
  }
  respondJson(msg, 200, nlohmann::json{{"files", found}}.dump());
}

void FakeGoogleDrive::handle(SoupServerMessage* msg, const std::string& path) {
  const std::string method = soup_server_message_get_method(msg);
  auto query = queryOf(msg);
  // Logged before the checks, so refused requests show up too. The entry copies query first,
  // because the [] lookups below insert empty values for absent keys.
  calls.push_back({method, path, query});
  if (!oauth_.allows(LocalServer::header(msg, "Authorization"),
                     "https://www.googleapis.com/auth/drive")) {
    return respondJson(msg, 401, error(401, "Invalid Credentials").dump());
  }
  if (query["supportsAllDrives"] != "true") {
    return respondJson(msg, 400, error(400, "supportsAllDrives missing").dump());
  }
  const auto seg = pathSegments(path);  // "drive" "v3" "files" ...
  const bool upload = seg.size() == 4 && seg[0] == "upload";
  if (upload && method == "POST" && query["uploadType"] == "multipart") {
    auto parts =
        http::parseMultipart(LocalServer::header(msg, "Content-Type"), LocalServer::body(msg));
    if (!parts || parts->size() != 2) {
      return respondJson(msg, 400, error(400, "expected two parts").dump());
    }
    const auto& meta = (*parts)[0];
    const auto& media = (*parts)[1];
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below.
    auto resource = nlohmann::json::parse(meta.body, nullptr, false);
    if (meta.header("Content-Type").value_or("").rfind("application/json", 0) != 0 ||
        !resource.is_object()) {
      return respondJson(msg, 400, error(400, "bad metadata part").dump());
    }
    File f;
    f.bytes = media.body;
    // The type comes from the media part's header; a mimeType in the metadata is not read.
    f.mimeType = media.header("Content-Type").value_or("");
    f.name = resource.value("name", "");
    f.parents = resource.value("parents", std::vector<std::string>{});
    const std::string id = add(std::move(f));
    // The link contains the id, so it can be set only after add has chosen one.
    files[id].thumbnailLink = "https://lh3.drive.example/thumb/" + id + "=s220";
    // The file is stored by now, so a test that overrides the answer or omits the id still finds
    // the upload in files.
    if (uploadAnswer) return LocalServer::respond(msg, 200, "text/html", *uploadAnswer);
    nlohmann::json answer = {{"kind", "drive#file"}, {"name", files[id].name}};
    if (!omitUploadId) answer["id"] = id;
    return respondJson(msg, 200, answer.dump());
  }
  if (seg.size() < 3 || seg[0] != "drive" || seg[1] != "v3" || seg[2] != "files") {
    return respondJson(msg, 404, error(404, "Not Found").dump());
  }
  if (seg.size() == 3 && method == "GET") return list(msg, query);
  if (seg.size() == 3 && method == "POST") {
    auto resource = nlohmann::json::parse(LocalServer::body(msg), nullptr, false);
    if (!resource.is_object()) return respondJson(msg, 400, error(400, "bad body").dump());
    File f;
    f.name = resource.value("name", "");
    f.mimeType = resource.value("mimeType", "");
    f.parents = resource.value("parents", std::vector<std::string>{});
    const std::string id = add(std::move(f));
    return respondJson(msg, 200, nlohmann::json{{"id", id}, {"name", files[id].name}}.dump());
  }
  auto it = files.find(seg[3]);
  if (it == files.end()) return respondJson(msg, 404, error(404, "File not found").dump());
  File& file = it->second;
  if (seg.size() == 4 && method == "GET") {
    if (query["alt"] == "media") {
      return LocalServer::respond(msg, 200, file.mimeType.c_str(), file.bytes);
    }
    nlohmann::json meta = {{"id", file.id}};
    // A link is reported only when the file has one, whatever the fields say. Uploads set
    // thumbnailLink; a test sets webContentLink itself.
    if (file.thumbnailLink) meta["thumbnailLink"] = *file.thumbnailLink;
    if (file.webContentLink) meta["webContentLink"] = *file.webContentLink;
    // Drive answers the type and parents only when the fields ask for them.
    const std::string fields = query["fields"];
    if (fields.find("mimeType") != std::string::npos) meta["mimeType"] = file.mimeType;
    if (fields.find("parents") != std::string::npos) meta["parents"] = file.parents;
    return respondJson(msg, 200, meta.dump());
  }
  if (seg.size() == 4 && method == "DELETE") {
    // The hook runs while the file is still in the map. It must not erase that entry, because the
    // iterator is used right after.
    if (onDelete) onDelete(file.id);
    files.erase(it);
    return LocalServer::respond(msg, 204, "text/plain", "");
  }
  if (seg.size() >= 5 && seg[4] == "permissions") {
    if (seg.size() == 5 && method == "POST") {
      if (refusePermissions) return respondJson(msg, 403, error(403, "Forbidden").dump());
      auto p = nlohmann::json::parse(LocalServer::body(msg), nullptr, false);
      if (!p.is_object()) return respondJson(msg, 400, error(400, "bad body").dump());
      Permission perm{p.value("type", ""), p.value("role", ""), p.value("emailAddress", ""),
                      query["sendNotificationEmail"] == "true"};
      file.permissions.push_back(perm);
      // A link permission gets a fixed id, the one id the DELETE branch below accepts. Others get
      // a fresh one such as permdrv3Xz, which is not stored.
      const std::string pid = perm.type == "anyone" ? "anyoneWithLink" : "perm" + nextId();
      return respondJson(msg, 200, nlohmann::json{{"id", pid}}.dump());
    }
    if (seg.size() == 6 && method == "DELETE" && seg[5] == "anyoneWithLink") {
      auto& perms = file.permissions;
      // Removes all "anyone" entries together, since they share one id. If none was there, gone
      // equals end and the answer is 404.
      auto gone = std::remove_if(perms.begin(), perms.end(),
                                 [](const Permission& p) { return p.type == "anyone"; });
      if (gone == perms.end())
        return respondJson(msg, 404, error(404, "Permission not found").dump());
      perms.erase(gone, perms.end());
      return LocalServer::respond(msg, 204, "text/plain", "");
    }
  }
  respondJson(msg, 404, error(404, "Not Found").dump());
}

}  // namespace http::testing
