/*
 * Records each request and then routes it to sign-in, token exchange, an upload address or the
 * Graph calls. Sign-in leaves a code with its challenge, the exchange spends that code and adds an
 * access token, and the Graph calls accept just the tokens in that set. Files and folders sit in
 * one flat table keyed by id and linked through parentId, with "root" at the top. A large upload
 * first opens a session there, and the later PUT to its address turns the session into an item.
 * One counter numbers ids, codes, tokens and sessions, so a number is not used twice.
 */
#include "platform/http/testing/fake_microsoft.h"

#include "platform/supabase/jwt.h"

namespace http::testing {
namespace {

constexpr std::string_view kTenant = "/common/oauth2/v2.0";

void answerJson(SoupServerMessage* msg, int status, const base::Json& value) {
  LocalServer::respondJson(msg, status, value.dump());
}

// Graph nests code and message inside the error, whereas the sign-in and token endpoints answer
// with a plain error string.
void graphError(SoupServerMessage* msg, int status, const char* code, const std::string& text) {
  answerJson(msg, status, {{"error", {{"code", code}, {"message", text}}}});
}

// Empty pieces are kept: "a//b" gives "a", "" and "b", and empty text gives one empty piece, so
// callers must skip those they don't want.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(by, start);
    out.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// A redirect address may already carry a query: "?" starts one, "&" continues it.
std::string withQuery(const std::string& address, const std::string& query) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + query;
}

// Values are percent-encoded ("a b" becomes "a%20b") but keys are not, so keys must be plain
// names.
std::string form(std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    char* value = g_uri_escape_string(v.c_str(), nullptr, FALSE);
    out += std::string(k) + "=" + value;
    g_free(value);
  }
  return out;
}

}  // namespace

FakeMicrosoft::FakeMicrosoft(std::string clientId)
    : clientId_(std::move(clientId)),
      server_([this](SoupServerMessage* msg, const std::string& path) { handle(msg, path); }) {
  // The path lookup and folder creation both start from this entry and count on it being there.
  items_["root"] = Item{"root", "root", "", true, "", ""};
}

// Whatever idPrefix holds becomes part of the id, even a slash, which is why graph() matches known
// ids instead of cutting the path at one.
std::string FakeMicrosoft::newId() {
  return idPrefix + std::to_string(++counter_);
}

// Walks down from the root one name at a time and gives null at the first name that is missing.
// Empty pieces are skipped, so "" is the root and "a/b/" equals "a/b".
const FakeMicrosoft::Item* FakeMicrosoft::find(const std::string& path) const {
  std::string at = "root";
  for (const auto& name : split(path, '/')) {
    if (name.empty()) continue;
    const Item* next = nullptr;
    for (const auto* child : childrenOf(at))
      if (child->name == name) next = child;
    if (!next) return nullptr;
    at = next->id;
  }
  return &items_.at(at);
}

// Scans the whole table and returns pointers into it, so a result must not be used after its item
// is erased. The root has an empty parentId, and the id test keeps it from being listed as a child
// of "".
std::vector<const FakeMicrosoft::Item*> FakeMicrosoft::childrenOf(
    const std::string& parentId) const {
  std::vector<const Item*> out;
  for (const auto& [id, item] : items_)
    if (item.parentId == parentId && id != "root") out.push_back(&item);
  return out;
}

// Does not look for an item of the same name; createFolder in graph() does that first.
std::string FakeMicrosoft::makeFolder(const std::string& parentId, const std::string& name) {
  Item item{newId(), name, parentId, true, "", ""};
  items_[item.id] = item;
  return item.id;
}

// Puts a number before the extension until no sibling has the name: with "a.jpg" and "a 1.jpg"
// taken it gives "a 2.jpg".
std::string FakeMicrosoft::freeName(const std::string& parentId, const std::string& name) const {
  auto taken = [&](const std::string& candidate) {
    for (const auto* other : childrenOf(parentId))
      if (other->name == candidate) return true;
    return false;
  };
  const auto dot = name.rfind('.');
  // A leading dot does not start an extension, so a taken ".profile" becomes ".profile 1".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? "" : name.substr(dot);
  std::string candidate = name;
  for (int n = 1; taken(candidate); ++n) candidate = stem + " " + std::to_string(n) + ext;
  return candidate;
}

// The prefix covers method and path together, as in "PUT /upload/". The query is recorded apart
// and plays no part in the match.
std::vector<FakeMicrosoft::Exchange> FakeMicrosoft::requestsTo(const std::string& prefix) const {
  std::vector<Exchange> out;
  for (const auto& e : exchanges)
    if ((e.method + " " + e.path).rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

base::Json FakeMicrosoft::itemJson(const Item& item) const {
  base::Json out = {{"id", item.id},
                    {"name", item.name},
                    {"webUrl", "https://onedrive.fake/view?item=" + item.id},
                    {"parentReference", {{"id", item.parentId}}}};
  // A client tells the two kinds apart by which key is present, so an item carries either "folder"
  // or "file". The child count is worked out afresh for each answer.
  if (item.folder) {
    out["folder"] = {{"childCount", childrenOf(item.id).size()}};
  } else {
    out["file"] = {{"mimeType", item.contentType}};
    out["size"] = item.bytes.size();
  }
  return out;
}

// Earlier tokens are not dropped when a new one is issued. The lifetime is only reported to the
// client, as graph() looks at the set of tokens and at no clock.
std::string FakeMicrosoft::issueTokens(base::Json& out) {
  const std::string access = "at-" + std::to_string(++counter_);
  accessTokens_.insert(access);
  lastAccessToken_ = access;
  out["token_type"] = "Bearer";
  out["access_token"] = access;
  out["expires_in"] = expiresIn;
  out["scope"] = "Files.ReadWrite User.Read";
  return access;
}

void FakeMicrosoft::handle(SoupServerMessage* msg, const std::string& path) {
  Exchange e;
  e.method = soup_server_message_get_method(msg);
  e.path = path;
  e.query = LocalServer::query(msg);
  // Names are lower-cased so that tests find a header however the client wrote it. The callback is
  // a plain C function, so the map reaches it through the data pointer, and a repeated name keeps
  // its last value.
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* name, const char* value, gpointer data) {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(g_ascii_tolower(c));
        (*static_cast<std::map<std::string, std::string>*>(data))[key] = value;
      },
      &e.headers);
  e.body = LocalServer::body(msg);
  // Recorded before routing, so refused and unknown requests can be inspected too.
  exchanges.push_back(e);

  if (e.method == "GET" && path == std::string(kTenant) + "/authorize") return authorize(msg);
  if (e.method == "POST" && path == std::string(kTenant) + "/token") return token(msg);
  if (e.method == "PUT" && path.rfind("/upload/", 0) == 0)
    return uploadSession(msg, path.substr(8));
  // Cutting 5 characters keeps the slash: "/v1.0/me" is passed on as "/me".
  if (path.rfind("/v1.0/", 0) == 0) return graph(msg, e.method, path.substr(5));
  answerJson(msg, 404, {{"error", "not found"}});
}

void FakeMicrosoft::authorize(SoupServerMessage* msg) {
  auto q = [&](const char* name) { return LocalServer::queryValue(msg, name).value_or(""); };
  // Without offline_access the real service issues no refresh token, so a request lacking it is
  // refused here. These errors are answered directly with 400 and do not go to the redirect
  // address.
  if (q("client_id") != clientId_ || q("response_type") != "code" ||
      q("code_challenge_method") != "S256" || q("code_challenge").empty() ||
      q("redirect_uri").empty() || q("scope").find("offline_access") == std::string::npos)
    return answerJson(msg, 400, {{"error", "invalid_request"}});
  std::string query;
  if (denySignIn) {
    // A refusal is still a redirect, so the app learns of it from the query just as it would learn
    // the code.
    query = form({{"error", "access_denied"}, {"error_description", "The user cancelled."}});
  } else {
    const std::string code = "code-" + std::to_string(++counter_);
    // Kept for token(), which demands the same redirect address and a verifier that hashes to this
    // challenge.
    codes_[code] = {q("code_challenge"), q("redirect_uri")};
    query = form({{"code", code}});
  }
  // Any other setting, or an empty state under kEcho, leaves the state out. The query already has
  // a field by now, so "&" is right in both branches.
  if (stateReply == StateReply::kEcho && !q("state").empty())
    query += "&" + form({{"state", q("state")}});
  else if (stateReply == StateReply::kWrong)
    query += "&state=forged";
  soup_server_message_set_redirect(msg, 302, withQuery(q("redirect_uri"), query).c_str());
}

void FakeMicrosoft::token(SoupServerMessage* msg) {
  auto fields = LocalServer::form(msg);
  // Recorded before the checks, so a test also sees the exchanges that were refused.
  tokenRequests.push_back(fields);
  auto f = [&](const char* name) { return fields.count(name) ? fields[name] : std::string(); };
  if (f("client_id") != clientId_) return answerJson(msg, 400, {{"error", "invalid_client"}});
  if (f("scope").empty()) return answerJson(msg, 400, {{"error", "invalid_scope"}});
  base::Json out;
  if (f("grant_type") == "authorization_code") {
    auto it = codes_.find(f("code"));
    if (it == codes_.end() || it->second.redirectUri != f("redirect_uri") ||
        supabase::codeChallengeS256(f("code_verifier")) != it->second.challenge)
      return answerJson(msg, 400, {{"error", "invalid_grant"}});
    // A code works once: a second exchange finds nothing and gets invalid_grant. A failed attempt
    // returns above and leaves the code usable.
    codes_.erase(it);
  } else if (f("grant_type") == "refresh_token") {
    // Tested before the token itself, so an outage hides a bad token, and a good one still works
    // when refreshStatus is back at 0.
    if (refreshStatus)
      return answerJson(msg, refreshStatus, {{"error", "temporarily_unavailable"}});
    if (refuseRefresh || !refreshTokens_.count(f("refresh_token")))
      return answerJson(msg, 400, {{"error", "invalid_grant"}});
    // Without rotation the answer has no refresh_token, and the client must go on using the one it
    // has.
    if (!rotateRefreshToken) {
      issueTokens(out);
      return answerJson(msg, 200, out);
    }
    // The old token dies here, and the shared steps below issue its successor.
    refreshTokens_.erase(f("refresh_token"));
  } else {
    return answerJson(msg, 400, {{"error", "unsupported_grant_type"}});
  }
  issueTokens(out);
  const std::string refresh = "rt-" + std::to_string(++counter_);
  refreshTokens_.insert(refresh);
  out["refresh_token"] = refresh;
  answerJson(msg, 200, out);
}

// Takes the whole file in a single PUT: a body of 10 bytes needs the range "bytes 0-9/10" and a
// length of 10. A refused PUT leaves the session open for another try.
void FakeMicrosoft::uploadSession(SoupServerMessage* msg, const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return graphError(msg, 404, "itemNotFound", "No such session");
  // The upload address is pre-authorized; a bearer there is refused, as the service does.
  if (!LocalServer::header(msg, "Authorization").empty())
    return graphError(msg, 401, "unauthenticated", "Authorization not allowed here");
  const std::string body = LocalServer::body(msg);
  const std::string total = std::to_string(body.size());
  const std::string range = LocalServer::header(msg, "Content-Range");
  // The empty test must come first, since the size less one would wrap around at 0.
  if (body.empty() || range != "bytes 0-" + std::to_string(body.size() - 1) + "/" + total ||
      LocalServer::header(msg, "Content-Length") != total)
    return graphError(msg, 400, "invalidRange", "Range " + range);
  // The free name is chosen now and not when the session was opened, so files added in between are
  // taken into account. The session's data has to be copied before it is erased below.
  Item item{newId(),
            freeName(it->second.parentId, it->second.name),
            it->second.parentId,
            false,
            body,
            "application/octet-stream"};
  items_[item.id] = item;
  sessions_.erase(it);
  base::Json out = itemJson(item);
  // Runs after the item is stored, so a test can alter the answer while the file stays in the
  // drive.
  if (uploadAnswer) uploadAnswer(out);
  answerJson(msg, 201, out);
}

void FakeMicrosoft::graph(SoupServerMessage* msg, const std::string& method,
                          const std::string& path) {
  const std::string auth = LocalServer::header(msg, "Authorization");
  // The 7 is the length of "Bearer ", and the prefix is matched with its exact case.
  if (auth.rfind("Bearer ", 0) != 0 || !accessTokens_.count(auth.substr(7)))
    return graphError(msg, 401, "InvalidAuthenticationToken", "Access token is invalid.");

  if (method == "GET" && path == "/me") {
    base::Json me = {{"displayName", "Ada Field"}, {"userPrincipalName", "ada@contoso.fake"}};
    // An empty mail leaves the key out, so the client has only userPrincipalName to go by.
    if (!mail.empty()) me["mail"] = mail;
    return answerJson(msg, 200, me);
  }
  if (method == "GET" && path == "/me/drive") {
    if (driveStatus) return graphError(msg, driveStatus, "knob", "drive");
    return answerJson(msg, 200, {{"id", "drive-1"}, {"driveType", "personal"}});
  }

  // The parent of a create: the root, or an item found by path.
  auto createFolder = [&](const Item* parent) {
    // A path lookup that found nothing arrives here as null.
    if (!parent) return graphError(msg, 404, "itemNotFound", "Parent not found");
    auto body = base::json::tryParse(LocalServer::body(msg));
    if (!body || !(*body)["name"].is_string() || !body->contains("folder"))
      return graphError(msg, 400, "invalidRequest", "name and folder required");
    const std::string name = (*body)["name"].get<std::string>();
    const std::string parentId = parent->id;
    // Plays another client that makes the same folder just before this request. Erasing the name
    // gives 1 if it was listed, the folder is made, and the loop below then finds it and answers
    // 409. The name is used up, so this happens once for each listing.
    if (raceOnCreate.erase(name)) makeFolder(parentId, name);
    for (const auto* other : childrenOf(parentId))
      if (other->name == name) return graphError(msg, 409, "nameAlreadyExists", "Name taken");
    answerJson(msg, 201, itemJson(items_.at(makeFolder(parentId, name))));
  };
  if (method == "POST" && path == "/me/drive/root/children") return createFolder(&items_["root"]);

  const std::string byPath = "/me/drive/root:/";
  if (path.rfind(byPath, 0) == 0) {
    // Takes the path out of its colons: "Photos/2024:/children" loses its last 10 characters and
    // leaves "Photos/2024", and "Photos/2024:" loses just the colon.
    std::string rest = path.substr(byPath.size());
    const bool children = rest.ends_with(":/children");
    if (children) rest.resize(rest.size() - 10);
    if (rest.ends_with(":")) rest.pop_back();
    const Item* item = find(rest);
    if (method == "POST" && children) return createFolder(item);
    if (method == "GET" && !children) {
      if (!item) return graphError(msg, 404, "itemNotFound", "Item not found");
      return answerJson(msg, 200, itemJson(*item));
    }
  }

  const std::string byId = "/me/drive/items/";
  if (path.rfind(byId, 0) != 0) return graphError(msg, 404, "invalidRequest", "Unknown path");
  // The server hands us the path decoded, so an id is known by matching the ids we made: an id
  // sent unencoded with "/" or "?" in it matches none (its "?" would have started the query).
  const std::string rest = path.substr(byId.size());
  std::string id;
  for (const auto& [known, item] : items_) {
    // The id must be followed by the end, a slash or a colon, and the longest match wins. For
    // "x12:/a.jpg:/content" the id "x1" is turned down because a "2" follows, and "x12" is taken.
    if (known != "root" && rest.rfind(known, 0) == 0 && known.size() > id.size() &&
        (rest.size() == known.size() || rest[known.size()] == '/' || rest[known.size()] == ':'))
      id = known;
  }
  if (id.empty()) return graphError(msg, 404, "itemNotFound", "No item");
  const std::string what = rest.substr(id.size());
  // items/<parent>:/<name>:/content and :/createUploadSession
  if (what.rfind(":/", 0) == 0) {
    const std::string parentId = id;
    // "a.jpg:/content" splits into the name "a.jpg" and the action "content".
    std::string tail = what.substr(2);
    auto end = tail.find(":/");
    if (end == std::string::npos) return graphError(msg, 400, "invalidRequest", "Bad path");
    const std::string name = tail.substr(0, end);
    const std::string action = tail.substr(end + 2);
    // Cannot miss, as the id was picked from this same table just above.
    auto parent = items_.find(parentId);
    if (!parent->second.folder) return graphError(msg, 404, "itemNotFound", "Parent not found");
    if (method == "PUT" && action == "content") {
      const std::string body = LocalServer::body(msg);
      // Simple uploads stop at 4 MiB; larger files need a session.
      if (body.size() > 4 * 1024 * 1024)
        return graphError(msg, 413, "requestTooLarge", "Use an upload session");
      Item item{newId(), name, parentId, false, body, LocalServer::header(msg, "Content-Type")};
      // The parameter is optional: absent and "replace" both lead to the replacing branch,
      // "rename" picks a free name and any other value is refused.
      const auto conflict = LocalServer::queryValue(msg, "@microsoft.graph.conflictBehavior");
      if (conflict == "rename") {
        item.name = freeName(parentId, name);
      } else if (conflict && conflict != "replace") {
        return graphError(msg, 400, "invalidRequest", "Unknown conflict behavior");
      } else {
        for (auto& [existing, other] : items_) {
          if (other.parentId == parentId && other.name == name) {
            // Taking over the old id makes the store below overwrite that entry, so the file keeps
            // its id across uploads.
            item.id = existing;  // the default replaces the file of that name
            break;
          }
        }
      }
      items_[item.id] = item;
      base::Json out = itemJson(item);
      if (uploadAnswer) uploadAnswer(out);
      return answerJson(msg, 201, out);
    }
    if (method == "POST" && action == "createUploadSession") {
      const std::string sid = "s" + std::to_string(++counter_);
      // Only the target is remembered here; no item exists until the bytes arrive at the upload
      // address.
      sessions_[sid] = {parentId, name};
      return answerJson(msg, 200,
                        {{"uploadUrl", server_.url("/upload/" + sid)},
                         {"expirationDateTime", "2030-01-01T00:00:00Z"}});
    }
    return graphError(msg, 400, "invalidRequest", "Bad action");
  }
  auto it = items_.find(id);
  if (method == "DELETE" && what.empty()) {
    items_.erase(it);
    soup_server_message_set_status(msg, 204, nullptr);
    return;
  }
  if (method == "GET" && what == "/thumbnails/0/large") {
    if (!thumbnails) return graphError(msg, 404, "itemNotFound", "No thumbnail");
    return answerJson(msg, 200,
                      {{"url", server_.url("/thumb/" + id)}, {"width", 800}, {"height", 600}});
  }
  if (method == "GET" && what.empty()) {
    base::Json out = itemJson(it->second);
    const std::string select = LocalServer::queryValue(msg, "$select").value_or("");
    // The download address is given only when asked for by name, which may stand anywhere in the
    // select list.
    if (select.find("@microsoft.graph.downloadUrl") != std::string::npos)
      out["@microsoft.graph.downloadUrl"] = server_.url("/download/" + id);
    return answerJson(msg, 200, out);
  }
  // The item exists, but this method or tail is not one the fake supports, hence 400 and not 404.
  graphError(msg, 400, "invalidRequest", "Unknown item call");
}

}  // namespace http::testing
