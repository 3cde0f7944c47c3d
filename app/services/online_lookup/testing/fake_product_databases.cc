#include "app/services/online_lookup/testing/fake_product_databases.h"

#include "app/services/online_lookup/product_lookup.h"

namespace app::testing {
namespace {

std::string objectOf(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, json] : members) {
    if (out.size() > 1) out += ",";
    out += "\"" + key + "\":" + json;
  }
  return out + "}";
}

}  // namespace

FakeProductDatabases::FakeProductDatabases()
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
          a.code = LocalServer::decode(path.substr(4 + prefix.size()));
          if (a.code.ends_with(".json")) a.code.resize(a.code.size() - 5);
        } else {
          LocalServer::respond(msg, 404, "text/plain", "no such page");
          return;
        }
        asked.push_back(a);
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
        LocalServer::respond(msg, it->second.status, "application/json", it->second.body);
      }) {
  ProductBarcodeLookupService::instance().setSettings({.upcItemDbUrl = server_.url("/upc"),
                                                       .openProductsFactsUrl = server_.url("/opf"),
                                                       .openFoodFactsUrl = server_.url("/off")});
}

FakeProductDatabases::~FakeProductDatabases() {
  ProductBarcodeLookupService::instance().setSettings({});
}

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
