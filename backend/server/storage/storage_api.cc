/*
 * Serves bucket and object requests by keeping rows in Postgres and bytes in files named by a
 * version id. StorageApi::handle picks the caller, opens one transaction and runs Work::dispatch
 * inside it, which routes on path and method. Work changes no old file itself: it records the file
 * it wrote and the versions it made obsolete, and handle deletes one or the other depending on
 * whether the transaction committed. Uploads are checked before they are stored, since their
 * metadata later goes out as response headers. Failures are thrown as HttpError or PgError and
 * become JSON answers in handle.
 */
#include "backend/server/storage/storage_api.h"

#include <libsoup/soup.h>
#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/caller.h"
#include "backend/server/core/jwt.h"
#include "base/debug_log.h"

namespace backend::storage {

namespace {

using base::Json;
namespace fs = std::filesystem;

// Counted in bytes, not characters: a name of 400 three-byte characters is 1200 bytes and is
// refused.
constexpr size_t kMaxNameBytes = 1024;

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The status appears twice: as the HTTP status and, as a string, in the body's statusCode.
HttpError storageError(int status, const std::string& error, const std::string& message) {
  return HttpError(
      status, Json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

// Shared by the cases of no matching row, a bucket that is not public and a missing file, so the
// answer does not tell them apart.
HttpError objectNotFound() {
  return storageError(404, "not_found", "Object not found");
}

// The length is passed explicitly, so a NUL byte inside the string makes it invalid instead of
// ending the check early.
bool validUtf8(const std::string& s) {
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// For messages that quote what the caller sent.
std::string printable(const std::string& s) {
  // GLib returns a new string with the bad bytes replaced, which keeps the JSON error body valid
  // UTF-8. It has to be released with g_free after the copy.
  char* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// "bucket/name" of a route's path, for messages.
std::string keyOf(const std::string& subpath) {
  // For "/object/public/b/x.png" the second slash is at 7, so rest is "public/b/x.png" and the
  // loop strips it to "b/x.png". Without a second slash, npos + 1 wraps to 0 and the whole path is
  // kept.
  std::string rest = subpath.substr(subpath.find('/', 1) + 1);
  for (const char* word : {"public/", "authenticated/", "sign/", "list/"})
    if (rest.rfind(word, 0) == 0) return rest.substr(std::string(word).size());
  return rest;
}

HttpError invalidKey(const std::string& key) {
  return storageError(400, "InvalidKey", "Invalid key: " + printable(key));
}

// The loop variable must be unsigned: where char is signed, the bytes of a multi-byte UTF-8
// character would be negative and count as below 0x20.
bool hasControl(const std::string& s, bool tabAllowed = false) {
  for (unsigned char ch : s)
    if ((ch < 0x20 && !(tabAllowed && ch == '\t')) || ch == 0x7f) return true;
  return false;
}

// Stored values that go back out as header lines (and into JSON): UTF-8, no control characters
// but the tab a header value may hold.
const std::string& headerValue(const std::string& value, const char* what) {
  // Throws on a bad value, otherwise returns the same reference it was given, so the result lives
  // only as long as the argument. The what text names the field in the error.
  if (!validUtf8(value) || hasControl(value, true))
    throw storageError(400, "InvalidRequest", std::string("Invalid ") + what);
  return value;
}

// Walks nested objects and arrays and checks keys as well as string values. Numbers, booleans and
// null fall through to true, so an Upload without metadata passes.
bool controlFree(const Json& j) {
  if (j.is_string()) return !hasControl(j.get_ref<const std::string&>(), true);
  if (j.is_object()) {
    for (const auto& [k, v] : j.items())
      if (hasControl(k, true) || !controlFree(v)) return false;
  }
  if (j.is_array()) {
    for (const auto& v : j)
      if (!controlFree(v)) return false;
  }
  return true;
}

// Object names: relative, no empty, "." or ".." segments, UTF-8 without control characters.
std::string checkedName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= kMaxNameBytes && name.front() != '/';
  size_t start = 0;
  // The bound is <= so that a trailing slash yields one more, empty segment: for "a/" the second
  // round starts at 2, equal to the size, and fails. For "a/b" the last segment sets start to 4,
  // past the size of 3, and the loop ends.
  while (ok && start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string seg = name.substr(start, slash - start);
    ok = !seg.empty() && seg != "." && seg != "..";
    start = slash + 1;
  }
  ok = ok && validUtf8(name) && !hasControl(name);
  if (!ok) throw invalidKey(name);
  return name;
}

// Gives two lowercase digits per byte, high half first: 0xaf becomes "af". An MD5 digest is 16
// bytes, so the result has 32 digits.
std::string md5Hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

std::string newUuid() {
  auto b = auth::randomBytes(16);
  // These two lines set the version 4 and variant bits of a random UUID: 0xab in byte 6 becomes
  // 0x4b, and 0xff in byte 8 becomes 0xbf. The other 122 bits stay random.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 15]);
  }
  return out;
}

// The defaults stand when the request does not give a value. A null userMetadata is stored as SQL
// NULL by upload().
struct Upload {
  std::string bytes;
  std::string contentType = "application/octet-stream";
  std::string cacheControl = "no-cache";
  Json userMetadata;  // null when none was given
};

std::string cacheControlFrom(const std::string& value) {
  // Has to come first: an empty string contains no non-digit, so it would pass the digits test and
  // give "max-age=" with no number. A plain "3600" becomes "max-age=3600", and other text is kept
  // as it is.
  if (value.empty()) return "no-cache";
  bool digits = value.find_first_not_of("0123456789") == std::string::npos;
  return digits ? "max-age=" + value : value;
}

// Both ways through readUpload end here, so form fields and plain headers obey the same rules. The
// headerValue results are dropped because the calls matter only for what they throw.
Upload checkedUpload(Upload u) {
  headerValue(u.contentType, "Content-Type");
  headerValue(u.cacheControl, "cacheControl");
  if (!controlFree(u.userMetadata)) throw storageError(400, "InvalidRequest", "Invalid metadata");
  return u;
}

// A form upload (what the client sends for a Blob or File) or the raw body.
Upload readUpload(const Request& r) {
  Upload u;
  const std::string* ct = r.header("content-type");
  if (ct && ct->rfind("multipart/form-data", 0) == 0) {
    // A throwaway header block, needed because libsoup reads the multipart boundary from a
    // Content-Type header. It and the body bytes are released before the null check, so the
    // malformed case leaks neither.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
    soup_message_headers_replace(headers, "Content-Type", ct->c_str());
    GBytes* body = g_bytes_new(r.body.data(), r.body.size());
    SoupMultipart* multipart = soup_multipart_new_from_message(headers, body);
    g_bytes_unref(body);
    soup_message_headers_unref(headers);
    if (!multipart) throw storageError(400, "InvalidRequest", "Malformed multipart body");
    bool haveFile = false;
    for (int i = 0; i < soup_multipart_get_length(multipart); ++i) {
      SoupMessageHeaders* partHeaders = nullptr;
      GBytes* partBody = nullptr;
      // The part's headers and body still belong to multipart and must not be freed here. They
      // stay valid until soup_multipart_free, and what is kept from them is copied first.
      if (!soup_multipart_get_part(multipart, i, &partHeaders, &partBody)) continue;
      char* disposition = nullptr;
      GHashTable* params = nullptr;
      std::string name;
      bool isFile = false;
      // Only a true result hands over disposition and params, so they are freed inside this
      // branch. The name is copied out before the table that owns it is destroyed.
      if (soup_message_headers_get_content_disposition(partHeaders, &disposition, &params)) {
        if (auto* n = static_cast<const char*>(g_hash_table_lookup(params, "name"))) name = n;
        isFile = g_hash_table_contains(params, "filename");
        g_free(disposition);
        g_hash_table_destroy(params);
      }
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(partBody, &size));
      // GLib may return a null pointer for an empty part, and std::string must not be built from
      // null, hence the empty literal with size 0.
      std::string value(data ? data : "", size);
      if (name == "cacheControl") {
        u.cacheControl = cacheControlFrom(value);
      } else if (name == "metadata") {
        // Metadata that does not parse or is not an object is ignored rather than refused, here
        // and for the x-metadata header below.
        auto m = base::json::tryParseLimited(value);
        if (m && m->is_object()) u.userMetadata = *m;
      } else if (isFile || name.empty()) {
        // A part counts as the file if it has a filename or no name at all. With several such
        // parts the last one's bytes win. Other named fields are skipped.
        u.bytes = std::move(value);
        if (const char* pct = soup_message_headers_get_content_type(partHeaders, nullptr))
          u.contentType = pct;
        haveFile = true;
      }
    }
    soup_multipart_free(multipart);
    if (!haveFile) throw storageError(400, "InvalidRequest", "The form has no file");
    return checkedUpload(std::move(u));
  }
  // Without a form the whole body is the object, and the options come from headers: x-metadata
  // carries base64 of a JSON object.
  u.bytes = r.body;
  if (ct && !ct->empty()) u.contentType = *ct;
  if (const std::string* cc = r.header("cache-control")) u.cacheControl = cacheControlFrom(*cc);
  if (const std::string* meta = r.header("x-metadata")) {
    std::string decoded;
    gsize len = 0;
    guchar* raw = g_base64_decode(meta->c_str(), &len);
    decoded.assign(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    auto m = base::json::tryParseLimited(decoded);
    if (m && m->is_object()) u.userMetadata = *m;
  }
  return checkedUpload(std::move(u));
}

// Quotes and backslashes would end or escape the quoted filename in the header, and control
// characters could break the line, so each becomes an underscore: a"b.txt turns into a_b.txt. The
// unsigned cast keeps UTF-8 bytes intact.
std::string contentDispositionName(const std::string& name) {
  std::string out;
  for (char c : name)
    out.push_back(c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
  return out;
}

// Handles one request inside handle()'s transaction. It holds only references, so settings, root,
// request and connection must outlive it. The two public fields are its report to handle() about
// files.
class Work {
 public:
  Work(const Settings& s, const fs::path& root, const Request& r, Db& db)
      : s_(s), root_(root), r_(r), db_(db) {}

  Response dispatch() {
    const std::string& p = r_.subpath;
    const std::string& m = r_.method;
    bool read = m == "GET" || m == "HEAD";
    if (p == "/bucket" && m == "GET") return listBuckets();
    if (p == "/bucket" && m == "POST") return createBucket();
    // Bucket ids and object names are UTF-8 text in the database.
    if (!validUtf8(p)) throw invalidKey(keyOf(p));
    if (p.rfind("/bucket/", 0) == 0) return bucketRoute(p.substr(8), m);
    if (p.rfind("/object/public/", 0) == 0 && read) return publicObject(p.substr(15));
    if (p.rfind("/object/authenticated/", 0) == 0 && read) return download(p.substr(22));
    if (p.rfind("/object/sign/", 0) == 0) {
      std::string rest = p.substr(13);
      if (read) return signedObject(rest);
      if (m == "POST") return rest.find('/') == std::string::npos ? signMany(rest) : signOne(rest);
    }
    if (p.rfind("/object/list/", 0) == 0 && m == "POST") return list(p.substr(13));
    // This prefix also matches the longer /object/ routes above, so it has to stay last. A method
    // those do not take lands here: POST /object/public/a.png is an upload into a bucket called
    // "public".
    if (p.rfind("/object/", 0) == 0) {
      std::string rest = p.substr(8);
      if (m == "POST" || m == "PUT") return upload(rest, m == "PUT");
      if (read) return download(rest);
      if (m == "DELETE") {
        // Without a slash, rest is only a bucket and the names come in the body. With one, it
        // names a single object. Signing above uses the same distinction.
        return rest.find('/') == std::string::npos ? removeMany(rest) : removeOne(rest);
      }
    }
    throw storageError(404, "not_found", "Route not found");
  }

  // Files to delete once the transaction has committed.
  std::vector<std::string> unlinkAfterCommit;
  // A file written for this request, to delete if the transaction fails.
  std::optional<std::string> writtenVersion;

 private:
  // Every statement is written to answer a single JSON value, and callers read a null result as
  // "no row matched". That is why writes end in something like "returning to_json(id)".
  Json one(const std::string& sql, const std::vector<Param>& params = {}) {
    return queryJson(db_, sql, params);
  }

  // Only the first slash separates: "b/x/y.png" gives bucket "b" and name "x/y.png". A missing
  // bucket or slash is refused here, and the name must also pass checkedName.
  static std::pair<std::string, std::string> splitBucket(const std::string& rest) {
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0) throw invalidKey(rest);
    return {rest.substr(0, slash), checkedName(rest.substr(slash + 1))};
  }

  // An empty body counts as an empty object, so routes whose fields are all optional work without
  // one. Anything else that is not a JSON object is answered with 400.
  Json body() const {
    if (r_.body.empty()) return Json::object();
    auto j = base::json::tryParseLimited(r_.body);
    if (!j || !j->is_object())
      throw storageError(400, "InvalidRequest", "The body is not a JSON object");
    return *j;
  }

  // Column names are unqualified, so this fits only a select directly from storage.buckets. A null
  // owner is sent as an empty string.
  static constexpr const char* kBucketJson =
      "json_build_object('id', id, 'name', name, 'owner', coalesce(owner::text, ''), 'public', "
      "public, "
      "'file_size_limit', file_size_limit, 'allowed_mime_types', allowed_mime_types, 'created_at', "
      "created_at, "
      "'updated_at', updated_at)";

  // --- buckets ---------------------------------------------------------------------------------

  Response listBuckets() {
    // json_agg over no rows gives NULL, so coalesce is what makes an empty table answer [] instead
    // of null.
    return Response::json(200, one(std::string("select coalesce(json_agg(") + kBucketJson +
                                   " order by name), '[]') from storage.buckets"));
  }

  Response createBucket() {
    Json b = body();
    std::string id = b.value("id", std::string());
    if (id.empty()) id = b.value("name", std::string());
    if (id.empty()) throw storageError(400, "InvalidRequest", "A bucket needs a name");
    Json limit = b.contains("file_size_limit") ? b["file_size_limit"] : Json();
    Json mimes = b.contains("allowed_mime_types") ? b["allowed_mime_types"] : Json();
    // The one value fills both id and name. A limit or type list of the wrong JSON type is bound
    // as NULL, while a limit such as 1.5 reaches the bigint cast, fails with 22P02 and is answered
    // with 400.
    one("insert into storage.buckets (id, name, owner, public, file_size_limit, "
        "allowed_mime_types) values ($1, $1, "
        "auth.uid(), $2::bool, $3::bigint, (select array_agg(x) from "
        "jsonb_array_elements_text($4::jsonb) x)) "
        "returning to_json(id)",
        {id, b.value("public", false) ? "true" : "false",
         limit.is_number() ? Param(limit.dump()) : std::nullopt,
         mimes.is_array() ? Param(mimes.dump()) : std::nullopt});
    return Response::json(200, {{"name", id}});
  }

  Response bucketRoute(const std::string& rest, const std::string& m) {
    // "photos/empty" is 12 characters, so cutting 6 leaves the id "photos". The size test requires
    // at least one character of id before the suffix.
    bool empty = rest.size() > 6 && rest.compare(rest.size() - 6, 6, "/empty") == 0;
    std::string id = empty ? rest.substr(0, rest.size() - 6) : rest;
    if (empty && m == "POST") {
      Json gone = one(
          "with d as (delete from storage.objects where bucket_id = $1 returning version) select "
          "coalesce(json_agg(version), '[]') from d",
          {id});
      // The rows are deleted now, but their files only after commit, so a rollback leaves each row
      // with its file.
      for (const auto& v : gone) unlinkAfterCommit.push_back(v);
      return Response::json(200, {{"message", "Successfully emptied"}});
    }
    if (m == "GET") {
      Json b =
          one(std::string("select ") + kBucketJson + " from storage.buckets where id = $1", {id});
      if (b.is_null()) throw storageError(404, "Bucket not found", "Bucket not found");
      return Response::json(200, b);
    }
    if (m == "PUT") {
      // The contains() flags bound as $5 and $6 tell a field that was left out from one given as
      // null: {"file_size_limit": null} clears the limit, while {} leaves it alone.
      Json b = body();
      Json limit = b.contains("file_size_limit") ? b["file_size_limit"] : Json();
      Json mimes = b.contains("allowed_mime_types") ? b["allowed_mime_types"] : Json();
      // Options left out keep their value.
      Json done =
          one("update storage.buckets set public = coalesce($2::bool, public), file_size_limit = "
              "case when $5::bool "
              "then $3::bigint else file_size_limit end, allowed_mime_types = case when $6::bool "
              "then (select "
              "array_agg(x) from jsonb_array_elements_text($4::jsonb) x) else allowed_mime_types "
              "end, updated_at = "
              "now() where id = $1 returning to_json(id)",
              {id, b.contains("public") ? Param(b["public"].dump()) : std::nullopt,
               limit.is_number() ? Param(limit.dump()) : std::nullopt,
               mimes.is_array() ? Param(mimes.dump()) : std::nullopt,
               b.contains("file_size_limit") ? "true" : "false",
               b.contains("allowed_mime_types") ? "true" : "false"});
      if (done.is_null()) throw storageError(404, "Bucket not found", "Bucket not found");
      return Response::json(200, {{"message", "Successfully updated"}});
    }
    if (m == "DELETE") {
      // Buckets are not emptied implicitly: while a matching object row is found, the answer is
      // 409 and the caller has to empty the bucket first.
      if (!one("select to_json(true) from storage.objects where bucket_id = $1 limit 1", {id})
               .is_null()) {
        throw storageError(409, "InvalidRequest", "The bucket you tried to delete is not empty");
      }
      if (one("delete from storage.buckets where id = $1 returning to_json(id)", {id}).is_null()) {
        throw storageError(404, "Bucket not found", "Bucket not found");
      }
      return Response::json(200, {{"message", "Successfully deleted"}});
    }
    throw storageError(404, "not_found", "Route not found");
  }

  // --- objects ---------------------------------------------------------------------------------

  fs::path fileOf(const std::string& version) const { return objectVersionFile(root_, version); }

  // Checks come first, then the file, then the row. Each upload gets a fresh version, so the
  // existing file is never overwritten, and a failed request leaves the old row pointing at the
  // old bytes.
  Response upload(const std::string& rest, bool replaceOnly) {
    auto [bucket, name] = splitBucket(rest);
    Upload u = readUpload(r_);
    // Bucket rules are checked as the service: a caller may upload to a bucket it cannot list.
    Json b =
        one("select json_build_object('limit', file_size_limit, 'mimes', allowed_mime_types) from "
            "storage.buckets where "
            "id = $1",
            {bucket});
    if (b.is_null()) throw storageError(404, "Bucket not found", "Bucket not found");
    if (b["limit"].is_number() &&
        static_cast<long long>(u.bytes.size()) > b["limit"].get<long long>()) {
      throw storageError(413, "Payload too large", "The object exceeded the maximum allowed size");
    }
    if (b["mimes"].is_array() && !b["mimes"].empty()) {
      std::string type = u.contentType.substr(0, u.contentType.find(';'));
      bool allowed = false;
      for (const auto& pattern : b["mimes"]) {
        std::string p = pattern;
        allowed = allowed || p == type ||
                  (p.size() > 2 && p.compare(p.size() - 2, 2, "/*") == 0 &&
                   type.rfind(p.substr(0, p.size() - 1), 0) == 0);
      }
      if (!allowed)
        throw storageError(415, "invalid_mime_type", "mime type " + type + " is not supported");
    }

    std::string version = newUuid();
    fs::path file = fileOf(version);
    // Named first, so that a partly written file goes when the request fails.
    writtenVersion = version;
    if (!writeObjectFile(file, u.bytes))
      throw storageError(500, "internal", "Could not store the object");

    // The quotes are part of the value, because an HTTP entity tag is a quoted string and
    // sendFile() sends this one as stored.
    std::string etag = "\"" + md5Hex(u.bytes) + "\"";
    Json metadata = {{"eTag", etag},
                     {"size", u.bytes.size()},
                     {"mimetype", u.contentType},
                     {"cacheControl", u.cacheControl},
                     {"lastModified", nullptr},
                     {"contentLength", u.bytes.size()},
                     {"httpStatusCode", 200}};
    bool upsert = false;
    if (const std::string* h = r_.header("x-upsert")) upsert = *h == "true";
    std::vector<Param> params = {bucket, name, version, metadata.dump(),
                                 u.userMetadata.is_null() ? Param() : Param(u.userMetadata.dump())};
    Json row;
    // All parts of a WITH statement see the same snapshot, so "old" still yields the version from
    // before the write, even in RETURNING. For a new object it is empty and 'old' comes back null.
    const std::string old =
        "with old as (select version from storage.objects where bucket_id = $1 and name = $2) ";
    const std::string ret =
        " returning json_build_object('id', id, 'old', (select version from old))";
    if (replaceOnly) {
      // A replacing upload needs an existing row: no match gives null and a 404. The thrown error
      // also makes handle() delete the file just written.
      row = one(old +
                    "update storage.objects set version = $3::uuid, metadata = $4::jsonb, "
                    "user_metadata = "
                    "$5::jsonb, updated_at = now() where bucket_id = $1 and name = $2" +
                    ret,
                params);
      if (row.is_null()) throw objectNotFound();
    } else {
      // Without upsert there is no conflict clause, so an existing name raises unique violation
      // 23505, which pgErrorAnswer turns into 409.
      std::string conflict =
          upsert ? " on conflict (bucket_id, name) do update set version = excluded.version, "
                   "metadata = excluded.metadata, user_metadata = excluded.user_metadata, "
                   "updated_at = now()"
                 : "";
      row = one(old +
                    "insert into storage.objects (bucket_id, name, owner, version, metadata, "
                    "user_metadata) values "
                    "($1, $2, auth.uid(), $3::uuid, $4::jsonb, $5::jsonb)" +
                    conflict + ret,
                params);
    }
    // Set only when an object was replaced. Its former file must stay until the new version is
    // committed.
    if (row["old"].is_string()) unlinkAfterCommit.push_back(row["old"]);
    std::string key = bucket + "/" + name;
    return Response::json(
        200,
        {{"Id", row["id"]}, {"Key", key}, {"id", row["id"]}, {"path", name}, {"fullPath", key}});
  }

  // Expects an object built by kObjectJson. The whole file is read into memory, and a row whose
  // file cannot be opened is answered like a missing object.
  Response sendFile(const Json& object, const std::string& name) {
    std::string version = object["version"];
    std::ifstream in(fileOf(version), std::ios::binary);
    if (!in) throw objectNotFound();
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const Json& meta = object["metadata"];
    Response res;
    res.status = 200;
    res.body = bytes.str();
    res.contentType = meta.value("mimetype", std::string("application/octet-stream"));
    res.header("Cache-Control", meta.value("cacheControl", std::string("no-cache")));
    if (meta.contains("eTag") && meta["eTag"].is_string()) res.header("ETag", meta["eTag"]);
    if (auto download = r_.queryValue("download")) {
      // An empty download parameter means "use the object's own name": "a/b.txt" gives "b.txt".
      // For a name without a slash, npos + 1 is 0 and the whole name is taken.
      std::string file = download->empty() ? name.substr(name.rfind('/') + 1) : *download;
      res.header("Content-Disposition",
                 "attachment; filename=\"" + contentDispositionName(file) + "\"");
    }
    return res;
  }

  static constexpr const char* kObjectJson =
      "json_build_object('version', version, 'metadata', metadata)";

  Response download(const std::string& rest) {
    auto [bucket, name] = splitBucket(rest);
    Json o = one(std::string("select ") + kObjectJson +
                     " from storage.objects where bucket_id = $1 and name = $2",
                 {bucket, name});
    if (o.is_null()) throw objectNotFound();
    return sendFile(o, name);
  }

  // This route runs as the service caller, so the query itself has to require a public bucket.
  // Dropping the exists clause would serve objects from private ones.
  Response publicObject(const std::string& rest) {
    auto [bucket, name] = splitBucket(rest);
    Json o = one(
        std::string("select ") + kObjectJson +
            " from storage.objects o where bucket_id = $1 and name = $2 and exists (select 1 from "
            "storage.buckets b where b.id = o.bucket_id and b.public)",
        {bucket, name});
    if (o.is_null()) throw objectNotFound();
    return sendFile(o, name);
  }

  // The test is on the fractional value and the result is cut to whole seconds: 0.5 is refused and
  // 1.9 becomes 1.
  long long expiresIn(const Json& b) {
    if (!b.contains("expiresIn") || !b["expiresIn"].is_number() ||
        b["expiresIn"].get<double>() < 1) {
      throw storageError(400, "InvalidRequest", "expiresIn must be a positive number of seconds");
    }
    return b["expiresIn"].get<long long>();
  }

  // The url claim binds the token to one object, and signedObject() compares it with the requested
  // path. The two must build the "bucket/name" string the same way.
  std::string signedPath(const std::string& bucket, const std::string& name, long long seconds) {
    int64_t now = nowSeconds();
    Json claims = {{"url", bucket + "/" + name}, {"iat", now}, {"exp", now + seconds}};
    return "/object/sign/" + bucket + "/" + name + "?token=" + jwt::sign(claims, s_.jwtSecret);
  }

  bool visible(const std::string& bucket, const std::string& name) {
    return !one("select to_json(true) from storage.objects where bucket_id = $1 and name = $2",
                {bucket, name})
                .is_null();
  }

  Response signOne(const std::string& rest) {
    auto [bucket, name] = splitBucket(rest);
    long long seconds = expiresIn(body());
    // Must come before signing: the signed link is later served as the service caller, so this
    // lookup, made as the signing caller, is where access to the object is decided.
    if (!visible(bucket, name)) throw objectNotFound();
    return Response::json(200, {{"signedURL", signedPath(bucket, name, seconds)}});
  }

  Response signMany(const std::string& bucket) {
    Json b = body();
    long long seconds = expiresIn(b);
    if (!b.contains("paths") || !b["paths"].is_array()) {
      throw storageError(400, "InvalidRequest", "paths must be a list of object names");
    }
    Json out = Json::array();
    for (const auto& p : b["paths"]) {
      std::string name = p.is_string() ? p.get<std::string>() : "";
      bool ok = false;
      // A bad name fails only its own entry, and the other paths are still signed. A non-string
      // path becomes an empty name, which checkedName refuses. A PgError is not caught here and
      // ends the whole request.
      try {
        ok = visible(bucket, checkedName(name));
      } catch (const HttpError&) {
      }
      out.push_back(
          {{"path", name},
           {"error",
            ok ? Json() : Json("Either the object does not exist or you do not have access to it")},
           {"signedURL", ok ? Json(signedPath(bucket, name, seconds)) : Json()}});
    }
    return Response::json(200, out);
  }

  // The token stands in for a login here, so both checks are needed: the first proves signature
  // and expiry, the second stops a valid token for one object from opening another.
  Response signedObject(const std::string& rest) {
    auto [bucket, name] = splitBucket(rest);
    jwt::Verified v = jwt::verify(r_.queryValue("token").value_or(""), s_.jwtSecret);
    if (!v.ok()) {
      throw storageError(
          400, "InvalidJWT",
          v.error == jwt::VerifyError::kExpired ? "jwt expired" : "invalid signature");
    }
    if (!v.claims.contains("url") || v.claims["url"] != bucket + "/" + name) {
      throw storageError(400, "InvalidSignature", "The url does not match the token");
    }
    Json o = one(std::string("select ") + kObjectJson +
                     " from storage.objects where bucket_id = $1 and name = $2",
                 {bucket, name});
    if (o.is_null()) throw objectNotFound();
    return sendFile(o, name);
  }

  // Answers the rows that were really deleted, so names that matched nothing are simply absent
  // from the list. Their versions are queued for file removal after commit.
  Response removeNames(const std::string& bucket, const Json& names) {
    Json gone =
        one("with d as (delete from storage.objects where bucket_id = $1 and name in (select "
            "jsonb_array_elements_text("
            "$2::jsonb)) returning *) select coalesce(json_agg(json_build_object('bucket_id', "
            "bucket_id, 'name', name, "
            "'id', id, 'owner', owner, 'metadata', metadata, 'version', version, 'created_at', "
            "created_at, "
            "'updated_at', updated_at, 'last_accessed_at', last_accessed_at)), '[]') from d",
            {bucket, names.dump()});
    for (const auto& o : gone) unlinkAfterCommit.push_back(o["version"]);
    return Response::json(200, gone);
  }

  Response removeMany(const std::string& bucket) {
    Json b = body();
    if (!b.contains("prefixes") || !b["prefixes"].is_array()) {
      throw storageError(400, "InvalidRequest", "prefixes must be a list of object names");
    }
    return removeNames(bucket, b["prefixes"]);
  }

  Response removeOne(const std::string& rest) {
    auto [bucket, name] = splitBucket(rest);
    Response res = removeNames(bucket, Json::array({name}));
    // removeNames answers 200 even when nothing matched, so its list is parsed again to turn an
    // empty one into a 404 for a single object.
    if (Json::parse(res.body).empty()) throw objectNotFound();
    return Response::json(200, {{"message", "Successfully deleted"}});
  }

  // Lists one folder level. With prefix "a", the object "a/b/c.txt" has the rest "b/c.txt" and
  // shows up as a folder "b" with null id and times, while "a/d.txt" shows up as the item "d.txt".
  Response list(const std::string& bucket) {
    Json b = body();
    std::string prefix = b.value("prefix", std::string());
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // The single trailing slash keeps prefix "a" from matching "ab/x.txt". An empty prefix stays
    // empty and lists the bucket's top level.
    if (!prefix.empty()) prefix += "/";
    long long limit =
        b.contains("limit") && b["limit"].is_number() ? b["limit"].get<long long>() : 100;
    long long offset =
        b.contains("offset") && b["offset"].is_number() ? b["offset"].get<long long>() : 0;
    std::string column = "name", order = "asc";
    if (b.contains("sortBy") && b["sortBy"].is_object()) {
      column = b["sortBy"].value("column", column);
      order = b["sortBy"].value("order", order);
    }
    // Column and order are spliced into the SQL text because identifiers cannot be bound as
    // parameters. This fixed list, and the reduction of order to two words below, must therefore
    // stay ahead of the query.
    if (column != "name" && column != "updated_at" && column != "created_at" &&
        column != "last_accessed_at") {
      throw storageError(400, "InvalidRequest", "Cannot sort by " + column);
    }
    order = order == "desc" ? "desc" : "asc";
    std::string search = b.value("search", std::string());
    // Folders have null times, so "nulls first" puts them ahead of objects when sorting by a time,
    // and name breaks ties to keep pages stable. Search is a case-insensitive prefix match on the
    // entry's own name. Negative limits and offsets are raised to 0.
    Json out =
        one("with o as (select substr(name, length($2) + 1) as rest, * from storage.objects where "
            "bucket_id = $1 and "
            "starts_with(name, $2)), items as (select distinct split_part(rest, '/', 1) as name, "
            "null::uuid as id, "
            "null::timestamptz as updated_at, null::timestamptz as created_at, null::timestamptz "
            "as last_accessed_at, "
            "null::jsonb as metadata from o where position('/' in rest) > 0 union all select rest, "
            "id, updated_at, "
            "created_at, last_accessed_at, metadata from o where position('/' in rest) = 0), page "
            "as (select * from "
            "items where $3 = '' or starts_with(lower(name), lower($3)) order by " +
                column + " " + order +
                " nulls first, name limit $4::bigint offset $5::bigint) select "
                "coalesce(json_agg(json_build_object('name', name, 'id', id, 'updated_at', "
                "updated_at, 'created_at', "
                "created_at, 'last_accessed_at', last_accessed_at, 'metadata', metadata)), '[]') "
                "from page",
            {bucket, prefix, search, std::to_string(std::max(0LL, limit)),
             std::to_string(std::max(0LL, offset))});
    return Response::json(200, out);
  }

  const Settings& s_;
  const fs::path& root_;
  const Request& r_;
  Db& db_;
};

// Maps SQLSTATE codes that a request can cause to client errors: 23505 is a duplicate key, 42501 a
// lack of privilege, 23503 a broken foreign key. Codes not listed are logged, and the caller gets
// only a general 500.
Response pgErrorAnswer(const PgError& e) {
  if (e.sqlstate == "23505")
    return Response::json(409, storageError(409, "Duplicate", "The resource already exists").body);
  if (e.sqlstate == "42501") {
    return Response::json(
        403, storageError(403, "Unauthorized", "new row violates row-level security policy").body);
  }
  if (e.sqlstate == "23514" || e.sqlstate == "22P02" || e.sqlstate == "23502") {
    return Response::json(400, storageError(400, "InvalidRequest", e.message).body);
  }
  if (e.sqlstate == "23503")
    return Response::json(404, storageError(404, "Bucket not found", "Bucket not found").body);
  base::debugConsole("StorageApi.handle: database error " + e.sqlstate + " " + e.message);
  return Response::json(500, storageError(500, "internal", "Database error").body);
}

}  // namespace

StorageApi::StorageApi(const Settings& settings) : settings_(settings), root_(storageRoot(settings)) {}

// Only reads are open. POST to /object/sign/ creates links and has to go through authentication,
// since signOne and signMany rely on what the caller may see.
bool StorageApi::isOpenRoute(const Request& r) {
  bool read = r.method == "GET" || r.method == "HEAD";
  return read &&
         (r.subpath.rfind("/object/public/", 0) == 0 || r.subpath.rfind("/object/sign/", 0) == 0);
}

Response StorageApi::handle(const Request& request, Db& db) const {
  Work work(settings_, root_, request, db);
  auto remove = [this](const std::string& version) {
    // The error_code overload reports failure without throwing. That matters because this also
    // runs from a destructor, and because a leftover file must not turn a committed request into
    // an error.
    std::error_code ignored;
    fs::remove(objectVersionFile(root_, version), ignored);
  };
  // Declared before cleanup, as are work and remove: locals are destroyed in reverse order, so all
  // three are still alive when the cleanup lambda uses them by reference.
  bool committed = false;
  // A file written for a request whose transaction did not commit is removed, whatever failed.
  struct Cleanup {
    std::function<void()> fn;
    ~Cleanup() { fn(); }
  } cleanup{[&] {
    // Runs on every way out, including exceptions the catch clauses below do not handle. It is
    // harmless if the file was never created.
    if (!committed && work.writtenVersion) remove(*work.writtenVersion);
  }};
  try {
    bool open = isOpenRoute(request);
    if (!open) checkApiKey(request, settings_);
    // Open routes skip both the API key and the login and run as the service caller, leaving
    // publicObject and signedObject to decide access themselves.
    Caller caller = open ? serviceCaller() : authenticate(request, settings_, db);
    Response response;
    inTransaction(db, &caller, [&] { response = work.dispatch(); });
    // Reached only if inTransaction returned without throwing. From here the new file belongs to a
    // committed row and must stay, and the replaced or deleted versions can go.
    committed = true;
    for (const auto& v : work.unlinkAfterCommit) remove(v);
    return response;
  } catch (const HttpError& e) {
    return Response::json(e.status, e.body);
  } catch (const PgError& e) {
    return pgErrorAnswer(e);
  }
}

}  // namespace backend::storage
