// UPCitemdb's trial lookup and the two Open Facts databases spoken by one local https server,
// with the answers a test sets per database and code; every request is recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/http/testing/local_server.h"

namespace app::testing {

class FakeProductDatabases {
 public:
  // The product databases, the company-name suggestions (asked by brand), maker shops'
  // product lists (by domain) and store pages (by path under pageUrl).
  enum class Database { upcItemDb, openProductsFacts, openFoodFacts, companySuggest, makerShop,
                        storePage };
  struct Answer {
    int status = 200;
    std::string body;
    bool hold = false;  // never answered while the server lives: later than any time limit
    int delayMs = 0;    // answered after this long
  };
  struct Asked {
    Database database;
    std::string code;
    std::string accept, userAgent;
  };

  // https by default; http for screen tests that settle on the test clock alone, which does not
  // wait for the TLS handshakes GLib runs on its worker threads.
  explicit FakeProductDatabases(
      http::testing::LocalServer::Scheme scheme = http::testing::LocalServer::Scheme::https);
  // Points the lookup service at this server; the destructor puts the built-in hosts back.
  ~FakeProductDatabases();

  // Unset codes answer as the database does for a code it does not know.
  void answer(Database database, const std::string& code, Answer answer);
  std::vector<Asked> asked;
  // The most store pages that were being answered at the same time.
  int mostPagesAtOnce = 0;

  // A store page on this server ("/p/1" → "https://127.0.0.1:…/page/p/1"); unset pages answer 200.
  std::string pageUrl(const std::string& path) const;

  // A UPCitemdb answer of one item; members are JSON text ("\"Ridge\"", "19.9").
  static std::string upcItem(const std::map<std::string, std::string>& members);
  // An Open Facts answer of one product (status 1).
  static std::string openFactsProduct(const std::map<std::string, std::string>& members);

 private:
  void reply(SoupServerMessage* msg, const Answer& answer, bool page);
  std::map<std::pair<Database, std::string>, Answer> answers_;
  int pagesNow_ = 0;
  // Last, so it goes first: nothing it still answers finds the answers gone.
  http::testing::LocalServer server_;
};

}  // namespace app::testing
