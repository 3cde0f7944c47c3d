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

class StorageServerTest : public testing::OwnServerTest {
 protected:
  // The stored files, with their contents.
  static std::vector<std::string> files() {
    std::vector<std::string> out;
    fs::path root = server_->dataDir() / "files" / "storage";
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }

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
  EXPECT_EQ(files(), std::vector<std::string>{"first"});

  // A refused write leaves nothing behind: a duplicate, and an anonymous caller.
  EXPECT_EQ(upload(name, "dup", false, service).status, 409);
  EXPECT_NE(upload(org + "/anon.txt", "anon", true, std::nullopt).status, 200);
  EXPECT_EQ(files(), std::vector<std::string>{"first"});

  // Replacing keeps one file, with the new bytes.
  ASSERT_EQ(upload(name, "second", true, service).status, 200);
  EXPECT_EQ(files(), std::vector<std::string>{"second"});

  auto got = server_->request("GET", "/storage/v1/object/public/org-assets/" + name);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "second");
  EXPECT_EQ(got.header("content-type"), "text/plain");
  EXPECT_EQ(got.header("cache-control"), "max-age=3600");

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
  };
  for (const auto& c : cases) {
    auto res = server_->request(c.method, c.path, c.body, service);
    EXPECT_EQ(res.status, c.status) << c.path << " " << res.body;
    EXPECT_TRUE(res.json().contains("message")) << c.path;
  }
  EXPECT_EQ(server_->request("GET", "/storage/v1/object/sign/org-assets/a.txt?token=" + expired)
                .json()["message"],
            "jwt expired");
}

}  // namespace
}  // namespace backend::storage
