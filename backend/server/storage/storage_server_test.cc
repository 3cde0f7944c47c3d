/*
 * Runs the storage routes end to end: each test sends HTTP requests to a running server, then
 * compares the answer with the files on disk and, where needed, with rows in storage.objects. The
 * server is shared within a suite, so a test that stores an object deletes it again, because
 * others compare the complete list of stored files. Fresh UUIDs in the object names keep tests and
 * cases apart.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/server/auth/testing/own_server.h"
#include "backend/server/core/jwt.h"

namespace backend::storage {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Adds a view of the stored bytes and an upload shortcut to the server fixture. files() reads the
// disk directly, so it also shows bytes that no row refers to, which a download could not reveal.
class StorageServerTest : public testing::OwnServerTest {
 protected:
  // The stored files, with their contents.
  static std::vector<std::string> files() {
    std::vector<std::string> out;
    fs::path root = server_->dataDir() / "files" / "storage";
    // The folder may not exist before something is stored. The iterator below would throw on a
    // missing path, so that state counts as no files.
    if (!fs::exists(root)) return out;
    // The walk has no fixed order, so comparing the result with a list is dependable only while at
    // most one file is expected.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }

  // The name goes into the path as it is, so it must already be fit for a URL. With upsert false
  // an existing name is refused with 409; with true its bytes are replaced. A bearer of nullopt
  // makes the call anonymous.
  testing::HttpResult upload(const std::string& name, const std::string& bytes, bool upsert,
                             const std::optional<std::string>& bearer) {
    return server_->request("POST", "/storage/v1/object/org-assets/" + name, bytes, bearer,
                            {{"content-type", "text/plain"},
                             {"x-upsert", upsert ? "true" : "false"},
                             {"cache-control", "max-age=3600"}});
  }
};

TEST_F(StorageServerTest, FilesFollowTheMetadata) {
  std::string org = server_->sql("select to_json(gen_random_uuid())").get<std::string>();
  std::string name = org + "/doc.txt";
  const auto service = std::optional<std::string>(server_->serviceKey());

  ASSERT_EQ(upload(name, "first", false, service).status, 200);
  // Files are named by random version ids, so contents are compared instead of names. Matching the
  // whole list also proves that there is exactly one file.
  EXPECT_EQ(files(), std::vector<std::string>{"first"});

  // A refused write leaves nothing behind: a duplicate, and an anonymous caller.
  EXPECT_EQ(upload(name, "dup", false, service).status, 409);
  // The name is new and upsert is on, so a duplicate cannot be the reason for the refusal. Any
  // status but 200 will do.
  EXPECT_NE(upload(org + "/anon.txt", "anon", true, std::nullopt).status, 200);
  EXPECT_EQ(files(), std::vector<std::string>{"first"});

  // Replacing keeps one file, with the new bytes.
  ASSERT_EQ(upload(name, "second", true, service).status, 200);
  EXPECT_EQ(files(), std::vector<std::string>{"second"});

  // Sent without a bearer, as a browser would. The two headers checked below must be the ones
  // given with the upload that replaced the first object.
  auto got = server_->request("GET", "/storage/v1/object/public/org-assets/" + name);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "second");
  EXPECT_EQ(got.header("content-type"), "text/plain");
  EXPECT_EQ(got.header("cache-control"), "max-age=3600");

  // Here the path names only the bucket, and the objects to delete are listed in the body under
  // "prefixes".
  auto del = server_->request("DELETE", "/storage/v1/object/org-assets",
                              Json{{"prefixes", {name}}}.dump(), service);
  EXPECT_EQ(del.status, 200) << del.body;
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(server_->request("GET", "/storage/v1/object/public/org-assets/" + name).status, 404);
}

TEST_F(StorageServerTest, BadRequestsGetStorageErrors) {
  // A signed link whose time is up.
  std::string expired =
      jwt::sign({{"url", "org-assets/a.txt"}, {"iat", 1}, {"exp", 2}}, server_->jwtSecret());
  // The service key goes with every case, so that the refusals come from the request itself and
  // not from missing rights.
  const auto service = std::optional<std::string>(server_->serviceKey());
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"POST", "/storage/v1/object/no-such-bucket/a.txt", "x", 404},
      {"POST", "/storage/v1/object/sign/org-assets/a.txt", "{\"expiresIn\": 0}", 400},
      {"POST", "/storage/v1/object/list/org-assets",
       "{\"sortBy\": {\"column\": \"name; drop table x\"}}", 400},
      {"DELETE", "/storage/v1/object/org-assets", "[1,2]", 400},
      {"GET", "/storage/v1/object/sign/org-assets/a.txt?token=forged", "", 400},
      {"GET", "/storage/v1/object/sign/org-assets/a.txt?token=" + expired, "", 400},
      // Names and bucket ids that are not UTF-8.
      {"POST", "/storage/v1/object/org-assets/probe-%ff%fe", "x", 400},
      {"GET", "/storage/v1/object/public/org-assets/probe-%ff%fe", "", 400},
      {"GET", "/storage/v1/object/authenticated/org-assets/probe-%ff%fe", "", 400},
      {"DELETE", "/storage/v1/object/org-assets/probe-%ff%fe", "", 400},
      {"GET", "/storage/v1/bucket/%ff", "", 400},
      {"POST", "/storage/v1/object/list/%ff", "{}", 400},
  };
  for (const auto& c : cases) {
    auto res = server_->request(c.method, c.path, c.body, service);
    EXPECT_EQ(res.status, c.status) << c.path << " " << res.body;
    EXPECT_TRUE(res.json().contains("message")) << c.path;
  }
  // Forged and expired tokens both give 400, so only the message tells them apart. The token's exp
  // of 2 is two seconds after the 1970 epoch, long past.
  EXPECT_EQ(server_->request("GET", "/storage/v1/object/sign/org-assets/a.txt?token=" + expired)
                .json()["message"],
            "jwt expired");
}

// Builds a multipart body: one part for each field, then a file part holding "hello". Values are
// inserted unescaped, so a line break in one reaches the server intact. The XyZ boundary must
// match the Content-Type sent with it.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields)
    body +=
        "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  return body +
         "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\nhello\r\n--XyZ--\r\n";
}

// GLib allocates the encoded text, so it is copied into a string before g_free releases it.
std::string base64(const std::string& s) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out(b);
  g_free(b);
  return out;
}

// The cacheControl values hold real control characters, while the metadata cases hold the JSON
// escapes \r and \n, which become line breaks only once parsed. The x-metadata case also hides its
// break inside an array, so checking top-level strings alone would miss it.
TEST_F(StorageServerTest, UploadsRefuseHeaderValuesThatAreNotOneLineOfText) {
  const auto service = std::optional<std::string>(server_->serviceKey());
  const std::pair<std::string, std::string> multipart = {"content-type",
                                                         "multipart/form-data; boundary=XyZ"};
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* message;
  } cases[] = {
      {"cacheControl with a header line",
       form({{"cacheControl", "max-age=1\r\nSet-Cookie: sid=attacker"}}),
       {multipart},
       "Invalid cacheControl"},
      {"cacheControl with a control character",
       form({{"cacheControl", "max-age=1\x01"}}),
       {multipart},
       "Invalid cacheControl"},
      {"form metadata with a line break",
       form({{"metadata", R"({"note": "a\r\nSet-Cookie: x"})"}}),
       {multipart},
       "Invalid metadata"},
      {"Content-Type that is not UTF-8",
       "x",
       {{"content-type", "text/\xff"}},
       "Invalid Content-Type"},
      {"x-metadata with a line break",
       "x",
       {{"content-type", "text/plain"}, {"x-metadata", base64(R"({"k": ["v\nSet-Cookie: x"]})")}},
       "Invalid metadata"},
  };
  for (const auto& c : cases) {
    // A new name for each case means the 404 below can only be about this upload.
    std::string name = server_->sql("select to_json(gen_random_uuid())").get<std::string>() + "/a";
    auto res = server_->request("POST", "/storage/v1/object/org-assets/" + name, c.body, service,
                                c.headers);
    EXPECT_EQ(res.status, 400) << c.what << " " << res.body;
    base::Json error = res.json();
    // The type is tested first, so a body that is not an object fails the expectation before it is
    // indexed by key.
    EXPECT_TRUE(error.is_object() && error["error"] == "InvalidRequest" &&
                error["message"] == c.message)
        << c.what << " " << res.body;
    EXPECT_EQ(server_->request("GET", "/storage/v1/object/public/org-assets/" + name).status, 404)
        << c.what;
  }
  EXPECT_TRUE(files().empty());
}

// Writes the values by SQL, past the checks made on upload, so this covers the download side
// alone. The object must still be served with its bytes, just without the extra header lines.
TEST_F(StorageServerTest, AStoredValueWithALineBreakNeverBecomesAHeaderLine) {
  const auto service = std::optional<std::string>(server_->serviceKey());
  std::string name = server_->sql("select to_json(gen_random_uuid())").get<std::string>() + "/a";
  ASSERT_EQ(upload(name, "kept", false, service).status, 200);
  // As an older server may have stored it.
  server_->sql(
      "update storage.objects set metadata = metadata || jsonb_build_object('cacheControl', "
      "'max-age=1' || chr(13) || chr(10) || 'Set-Cookie: sid=attacker', 'mimetype', 'text/plain' "
      "|| chr(10) || 'X-Injected: 1') where bucket_id = 'org-assets' and name = $1 "
      "returning to_json(id)",
      {name});
  auto got = server_->request("GET", "/storage/v1/object/public/org-assets/" + name);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "kept");
  EXPECT_EQ(got.header("set-cookie"), "");
  EXPECT_EQ(got.header("x-injected"), "");
  server_->request("DELETE", "/storage/v1/object/org-assets", Json{{"prefixes", {name}}}.dump(),
                   service);
}

// The server's files may hold 256 bytes, as on a disk that fills up.
class StorageOnAFullDiskTest : public StorageServerTest {
 protected:
  // Takes the place of the inherited suite setup, so this suite's server starts with the 256-byte
  // limit.
  static void SetUpTestSuite() { startServer({}, 256); }
};

// "fits" takes 4 of the 256 bytes allowed and is stored; the 600-byte object cannot be. The failed
// one must leave no file, no download and no row.
TEST_F(StorageOnAFullDiskTest, AnObjectWhoseBytesDidNotAllReachTheDiskIsNotStored) {
  const auto service = std::optional<std::string>(server_->serviceKey());
  const std::string org = server_->sql("select to_json(gen_random_uuid())").get<std::string>();
  ASSERT_EQ(upload(org + "/small.txt", "fits", false, service).status, 200);
  // Small enough to wait in the stream's buffer, so the disk refuses it only at close.
  const auto refused = upload(org + "/large.txt", std::string(600, 'x'), false, service);
  EXPECT_EQ(refused.status, 500) << refused.body;
  // Part of the large object may have reached the disk before the failure, so this also proves
  // that no partial file remains.
  EXPECT_EQ(files(), std::vector<std::string>{"fits"});
  EXPECT_EQ(server_->request("GET", "/storage/v1/object/public/org-assets/" + org + "/large.txt")
                .status,
            404);
  // The one row is small.txt. Both names start with the same UUID, so a row left by the failed
  // upload would make the count 2.
  EXPECT_EQ(server_->sql("select to_json(count(*)) from storage.objects where bucket_id = "
                         "'org-assets' and name like $1",
                         {org + "/%"}),
            1);
  server_->request("DELETE", "/storage/v1/object/org-assets",
                   Json{{"prefixes", {org + "/small.txt"}}}.dump(), service);
}

}  // namespace
}  // namespace backend::storage
