// UPCitemdb's trial lookup and the two Open Facts databases spoken by one local server, with
// the answers a test sets per database and code; every request is recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/http/testing/local_server.h"

namespace app::testing {

class FakeProductDatabases {
 public:
  enum class Database { upcItemDb, openProductsFacts, openFoodFacts };
  struct Answer {
    int status = 200;
    std::string body;
    bool hold = false;  // never answered while the server lives: later than any time limit
  };
  struct Asked {
    Database database;
    std::string code;
    std::string accept, userAgent;
  };

  FakeProductDatabases();
  // Points the lookup service at this server; the destructor puts the built-in hosts back.
  ~FakeProductDatabases();

  // Unset codes answer as the database does for a code it does not know.
  void answer(Database database, const std::string& code, Answer answer);
  std::vector<Asked> asked;

  // A UPCitemdb answer of one item; members are JSON text ("\"Ridge\"", "19.9").
  static std::string upcItem(const std::map<std::string, std::string>& members);
  // An Open Facts answer of one product (status 1).
  static std::string openFactsProduct(const std::map<std::string, std::string>& members);

 private:
  http::testing::LocalServer server_;
  std::map<std::pair<Database, std::string>, Answer> answers_;
};

}  // namespace app::testing
