/*
 * Turns bucket operations into HTTP requests on the shared ClientCore and their answers into
 * strings or JSON. The methods that send keep their own copy of the core pointer and touch no
 * member after their co_await, so they can finish once the StorageBucket is gone. They send
 * through sendChecked, which throws on an error status, so the code after it handles only good
 * answers. getPublicUrl just joins text.
 */
#include "platform/supabase/storage.h"

#include "platform/http/http_client.h"
#include "platform/supabase/client_core.h"
#include "platform/supabase/errors.h"

namespace supabase {
namespace {

using base::Json;

// Each path segment encoded, the slashes kept.
std::string encodePath(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // On the last segment slash is npos, so the count is huge and substr cuts it at the end of the
    // path. With "a/b" the passes take "a" from 0 and "b" from 2.
    out += http::encodeComponent(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// Only the ends are trimmed: "/a//b/" becomes "a//b", and a path of slashes alone becomes "".
std::string trimSlashes(std::string path) {
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Both parameters are taken by value because the coroutine outlives the caller's full expression;
// references could dangle while it is suspended.
base::Future<http::Response> sendChecked(std::shared_ptr<ClientCore> core, http::Request request) {
  http::Response response = co_await core->send(std::move(request));
  if (!response.ok()) throw StorageException::fromResponse(response.status, response.text());
  co_return response;
}

http::Request jsonRequest(http::Method method, std::string url, const Json& body) {
  http::Request r;
  r.method = method;
  r.url = std::move(url);
  r.body = body.dump();
  r.contentType = "application/json";
  return r;
}

// Text that is not JSON becomes null instead of an exception, so after a good status remove and
// list may answer null.
Json parseOrNull(const std::string& text) {
  return base::json::tryParse(text).value_or(Json());
}

}  // namespace

std::string StorageBucket::objectPath(const std::string& path) const {
  return http::encodeComponent(bucket_) + "/" + encodePath(trimSlashes(path));
}

base::Future<std::string> StorageBucket::upload(std::string path, std::string bytes,
                                                FileOptions options) {
  auto core = core_;
  // The plain, unencoded form of the key, kept for an answer that does not name one. objectPath
  // encodes the same path for the URL.
  const std::string key = bucket_ + "/" + trimSlashes(path);
  http::Request r;
  r.method = http::Method::kPost;
  r.url = "/storage/v1/object/" + objectPath(path);
  r.body = std::move(bytes);
  r.contentType = options.contentType;
  r.headers = {{"Cache-Control", "max-age=" + options.cacheControl},
               {"x-upsert", options.upsert ? "true" : "false"}};
  http::Response response = co_await sendChecked(core, std::move(r));
  Json answer = parseOrNull(response.text());
  co_return base::json::field<std::string>(answer, "Key").valueOr(key);
}

base::Future<std::string> StorageBucket::download(std::string path) {
  auto core = core_;
  http::Request r;
  // No method is set here, so the request goes out with the default of http::Request.
  r.url = "/storage/v1/object/" + objectPath(path);
  http::Response response = co_await sendChecked(core, std::move(r));
  co_return std::move(response.body);
}

std::string StorageBucket::getPublicUrl(const std::string& path) const {
  return core_->url + "/storage/v1/object/public/" + objectPath(path);
}

base::Future<std::string> StorageBucket::createSignedUrl(std::string path, int expiresInSeconds) {
  auto core = core_;
  Json body{{"expiresIn", expiresInSeconds}};
  http::Request request =
      jsonRequest(http::Method::kPost, "/storage/v1/object/sign/" + objectPath(path), body);
  http::Response response = co_await sendChecked(core, std::move(request));
  Json answer = parseOrNull(response.text());
  auto signedPath = base::json::field<std::string>(answer, "signedURL");
  // The field is accepted under either spelling; only when both fail does the call throw, with the
  // status of the answer.
  if (!signedPath.ok()) signedPath = base::json::field<std::string>(answer, "signedUrl");
  if (!signedPath.ok()) throw StorageException("The signing answer holds no URL", response.status);
  std::string rel = *signedPath.value;
  // A full URL is given back as it came. Anything else is taken as relative to the storage root:
  // "object/sign/x" gains a leading slash and ends as core->url + "/storage/v1/object/sign/x".
  if (rel.rfind("http://", 0) == 0 || rel.rfind("https://", 0) == 0) co_return rel;
  if (rel.empty() || rel.front() != '/') rel = "/" + rel;
  co_return core->url + "/storage/v1" + rel;
}

base::Future<Json> StorageBucket::remove(std::vector<std::string> paths) {
  auto core = core_;
  Json prefixes = Json::array();
  // These paths travel in the JSON body, so they are trimmed but not URL-encoded, and they leave
  // out the bucket, which the URL names.
  for (auto& p : paths) prefixes.push_back(trimSlashes(p));
  Json body{{"prefixes", prefixes}};
  http::Request request = jsonRequest(http::Method::kDelete,
                                      "/storage/v1/object/" + http::encodeComponent(bucket_), body);
  http::Response response = co_await sendChecked(core, std::move(request));
  co_return parseOrNull(response.text());
}

base::Future<Json> StorageBucket::list(std::string prefix, SearchOptions options) {
  auto core = core_;
  Json body{{"prefix", trimSlashes(prefix)},
            {"limit", options.limit},
            {"offset", options.offset},
            {"sortBy", Json{{"column", options.sortColumn}, {"order", options.sortOrder}}}};
  // The key is left out when there is no search text, so the server sees no filter rather than an
  // empty one.
  if (!options.search.empty()) body["search"] = options.search;
  http::Request request = jsonRequest(
      http::Method::kPost, "/storage/v1/object/list/" + http::encodeComponent(bucket_), body);
  http::Response response = co_await sendChecked(core, std::move(request));
  co_return parseOrNull(response.text());
}

}  // namespace supabase
