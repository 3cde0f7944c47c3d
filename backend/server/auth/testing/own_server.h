#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/server/core/db.h"
#include "base/json.h"

// Backend tests of the auth, storage and function routes run their own oskendel_backend on the
// database of the local backend (BALTRUNE_DATABASE_URL, BALTRUNE_JWT_SECRET), so that they can
// choose its settings (e-mail confirmation, the storage folder) and look at its files.
namespace backend::testing {

struct HttpResult {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  base::Json json() const;
  std::string header(const std::string& lowerName) const;
};

class OwnServer {
 public:
  // nullptr when the local backend's environment is not set (the tests then skip). A file size
  // limit above 0 stands for a full disk: the server's writes of files stop at that many bytes.
  static std::unique_ptr<OwnServer> start(const std::map<std::string, std::string>& extraSettings,
                                          long long fileSizeLimit = 0);
  ~OwnServer();

  const std::string& url() const { return url_; }
  const std::string& anonKey() const { return anonKey_; }
  const std::string& serviceKey() const { return serviceKey_; }
  const std::string& jwtSecret() const { return secret_; }
  const std::filesystem::path& dataDir() const { return dir_; }
  Db& db() { return *db_; }

  // A request to this server with the anonymous key (and `bearer` when given).
  HttpResult request(const std::string& method, const std::string& path,
                     const std::string& body = "",
                     const std::optional<std::string>& bearer = std::nullopt,
                     std::vector<std::pair<std::string, std::string>> headers = {});
  // A JSON value from the database (first column of the first row), for checks and set-up.
  base::Json sql(const std::string& statement, const std::vector<Param>& params = {});

 private:
  OwnServer() = default;
  std::string url_, anonKey_, serviceKey_, secret_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::unique_ptr<Db> db_;
};

std::string uniqueEmail(const std::string& tag);

// A test suite sharing one OwnServer, started with `settings` before its first test; its tests
// skip when the local backend is not running.
class OwnServerTest : public ::testing::Test {
 protected:
  static void startServer(const std::map<std::string, std::string>& settings = {},
                          long long fileSizeLimit = 0) {
    server_ = OwnServer::start(settings, fileSizeLimit).release();
  }
  static void SetUpTestSuite() { startServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_)
      GTEST_SKIP() << "local backend not running (BALTRUNE_DATABASE_URL, BALTRUNE_JWT_SECRET)";
  }
  static inline OwnServer* server_ = nullptr;
};

}  // namespace backend::testing
