/*
 * Answers the lookup service's requests from a table that tests fill. The server's handler works
 * out from the path which database was asked and for which code, records the request, then looks
 * up the answer under that pair or falls back to a default. The answer goes out at once, after a
 * delay, or is held. The constructor points the shared lookup service at this server and the
 * destructor resets it, so the fake must exist before a lookup starts.
 */
#include "app/services/online_lookup/testing/fake_product_databases.h"

#include "app/services/online_lookup/product_lookup.h"

#include <algorithm>

namespace app::testing {
namespace {

// Values go in as raw JSON, so text must bring its own quotes: brand as "\"Ridge\"" and price as
// "19.9" give {"brand":"Ridge","price":19.9}. Members come out in key order.
std::string objectOf(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, json] : members) {
    if (out.size() > 1) out += ",";
    out += "\"" + key + "\":" + json;
  }
  return out + "}";
}

}  // namespace

FakeProductDatabases::FakeProductDatabases(http::testing::LocalServer::Scheme scheme)
    : server_([this](SoupServerMessage* msg, const std::string& path) {
        using http::testing::LocalServer;
        Asked a{.accept = LocalServer::header(msg, "Accept"),
                .userAgent = LocalServer::header(msg, "User-Agent")};
        const std::string prefix = "/api/v2/product/";
        if (path.starts_with("/upc/prod/trial/lookup")) {
          a.database = Database::upcItemDb;
          a.code = LocalServer::queryValue(msg, "upc").value_or("");
        } else if (path.starts_with("/opf" + prefix) || path.starts_with("/off" + prefix)) {
          a.database =
              path.starts_with("/opf") ? Database::openProductsFacts : Database::openFoodFacts;
          // Skips the 4 characters of /opf or /off and the prefix, then the ending, so
          // /opf/api/v2/product/0123.json gives 0123.
          a.code = LocalServer::decode(path.substr(4 + prefix.size()));
          if (a.code.ends_with(".json")) a.code.resize(a.code.size() - 5);
        } else if (path == "/suggest/v1/companies/suggest") {
          a.database = Database::companySuggest;
          a.code = LocalServer::queryValue(msg, "query").value_or("");
        } else if (path.starts_with("/shop/") && path.ends_with("/products.json")) {
          a.database = Database::makerShop;
          // Cuts the 6 characters of /shop/ and the 14 of /products.json, so
          // /shop/acme.com/products.json gives acme.com.
          a.code = path.substr(6, path.size() - 6 - 14);
          // A changed code misses the answer set for the plain domain, so a request with another
          // limit gets the 404 and stands out in asked.
          if (LocalServer::queryValue(msg, "limit") != "250") a.code += " (no limit 250)";
        } else if (path.starts_with("/page/")) {
          a.database = Database::storePage;
          // Keeps the slash after /page, so the code equals the path given to pageUrl.
          a.code = path.substr(5);
        } else {
          LocalServer::respond(msg, 404, "text/plain", "no such page");
          return;
        }
        asked.push_back(a);
        if (a.database == Database::storePage) {
          // Counts the page in before it is answered; reply counts it out once the response is
          // set. A held page never gets there and stays counted.
          mostPagesAtOnce = std::max(mostPagesAtOnce, ++pagesNow_);
          const auto it = answers_.find({a.database, a.code});
          Answer page = it == answers_.end() ? Answer{.body = "<html>product</html>"} : it->second;
          if (page.hold) {
            server_.hold(msg);
            return;
          }
          // Pages take a moment, so checks asked together overlap.
          if (page.delayMs == 0) page.delayMs = 20;
          reply(msg, page, true);
          return;
        }
        if (a.database == Database::companySuggest || a.database == Database::makerShop) {
          const auto it = answers_.find({a.database, a.code});
          reply(msg, it == answers_.end() ? Answer{.status = 404, .body = "[]"} : it->second,
                false);
          return;
        }
        const auto it = answers_.find({a.database, a.code});
        if (it == answers_.end()) {
          if (a.database == Database::upcItemDb) {
            LocalServer::respondJson(msg, 200, R"({"code":"OK","total":0,"items":[]})");
          } else {
            LocalServer::respondJson(msg, 404, R"({"status":0,"status_verbose":"not found"})");
          }
          return;
        }
        if (it->second.hold) {
          server_.hold(msg);
          return;
        }
        reply(msg, it->second, false);
      }, scheme) {
  ProductBarcodeLookupService::instance().setSettings({.upcItemDbUrl = server_.url("/upc"),
                                                       .openProductsFactsUrl = server_.url("/opf"),
                                                       .openFoodFactsUrl = server_.url("/off"),
                                                       .companySuggestUrl = server_.url("/suggest"),
                                                       .makerShopBaseOverride = server_.url("/shop")});
}

// Runs before the members are destroyed, so the service stops pointing here while the server still
// exists.
FakeProductDatabases::~FakeProductDatabases() {
  ProductBarcodeLookupService::instance().setSettings({});
}

std::string FakeProductDatabases::pageUrl(const std::string& path) const {
  return server_.url("/page" + path);
}

void FakeProductDatabases::reply(SoupServerMessage* msg, const Answer& answer, bool page) {
  using http::testing::LocalServer;
  const char* type = page ? "text/html" : "application/json";
  if (answer.delayMs <= 0) {
    LocalServer::respond(msg, answer.status, type, answer.body);
    if (page) --pagesNow_;
    return;
  }
  // Carries the reply to the timer callback, which must be a plain function without captures. The
  // answer is a copy, so a test may replace the stored one during the delay.
  struct Later {
    FakeProductDatabases* self;
    SoupServerMessage* msg;
    Answer answer;
    bool page;
  };
  // Pausing keeps the server from sending a response that is not set yet, and the extra reference
  // keeps the message alive until the callback releases it.
  soup_server_message_pause(msg);
  g_object_ref(msg);
  g_timeout_add(static_cast<guint>(answer.delayMs), [](gpointer data) -> gboolean {
    auto* later = static_cast<Later*>(data);
    LocalServer::respond(later->msg, later->answer.status,
                         later->page ? "text/html" : "application/json", later->answer.body);
    soup_server_message_unpause(later->msg);
    if (later->page) --later->self->pagesNow_;
    g_object_unref(later->msg);
    delete later;
    return G_SOURCE_REMOVE;
  }, new Later{this, msg, answer, page});
}

// Replaces an earlier answer for the same pair. The code must have the form the handler derives,
// such as a page path with its leading slash.
void FakeProductDatabases::answer(Database database, const std::string& code, Answer answer) {
  answers_[{database, code}] = std::move(answer);
}

std::string FakeProductDatabases::upcItem(const std::map<std::string, std::string>& members) {
  return R"({"code":"OK","total":1,"offset":0,"items":[)" + objectOf(members) + "]}";
}

std::string FakeProductDatabases::openFactsProduct(
    const std::map<std::string, std::string>& members) {
  return R"({"status":1,"status_verbose":"product found","product":)" + objectOf(members) + "}";
}

}  // namespace app::testing
