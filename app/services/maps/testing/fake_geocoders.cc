/*
 * Answers geocoding requests from two local HTTP servers, one per service. Each handler first
 * records the request, then checks the path, then looks up the decoded `q` text among the
 * registered answers. An address nobody registered gets a successful but empty reply, while a
 * wrong path gets a 404. Tests therefore register their places before the lookup starts.
 */
#include "app/services/maps/testing/fake_geocoders.h"

#include <charconv>

#include "base/clock.h"

namespace app::testing {
namespace {

using http::testing::LocalServer;

// Writes the shortest text that reads back as the same double, so tests can compare coordinates
// exactly.
std::string number(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

std::map<std::string, std::string> paramsOf(const std::string& query) {
  std::map<std::string, std::string> params;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(start, amp - start);
    const std::size_t eq = pair.find('=');
    std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
    // Form-style spaces, then percent escapes.
    for (char& c : value)
      if (c == '+') c = ' ';
    // Decoding comes after the plus signs are replaced, so an escaped plus survives: "a%2Bb+c"
    // becomes "a+b c". A repeated name keeps its last value.
    params[LocalServer::decode(pair.substr(0, eq))] = LocalServer::decode(value);
    start = amp + 1;
  }
  return params;
}

}  // namespace

FakeGeocoders::FakeGeocoders()
    : photon_([this](SoupServerMessage* msg, const std::string& path) {
        record("photon", msg, path);
        // The entry just recorded is the last one; a request without `q` is looked up as empty
        // text.
        const auto& q = requests.back().params["q"];
        if (path != "/api/") return LocalServer::respond(msg, 404, "text/plain", "no such path");
        auto it = photonAnswers_.find(q);
        if (it == photonAnswers_.end())
          return LocalServer::respondJson(msg, 200,
                                          R"({"type":"FeatureCollection","features":[]})");
        LocalServer::respond(msg, it->second.status, "application/json", it->second.body);
      }),
      nominatim_([this](SoupServerMessage* msg, const std::string& path) {
        record("nominatim", msg, path);
        const auto& q = requests.back().params["q"];
        if (path != "/search") return LocalServer::respond(msg, 404, "text/plain", "no such path");
        auto it = nominatimAnswers_.find(q);
        if (it == nominatimAnswers_.end()) return LocalServer::respondJson(msg, 200, "[]");
        LocalServer::respond(msg, it->second.status, "application/json", it->second.body);
      }) {}

std::string FakeGeocoders::photonFeature(double lng, double lat) {
  return R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[)" +
         number(lng) + "," + number(lat) + "]}}]}";
}

void FakeGeocoders::place(const std::string& q, double lat, double lng) {
  photon(q, {200, photonFeature(lng, lat)});
  // Here the coordinates are quoted strings under their own names, whereas the Photon answer holds
  // bare numbers with the longitude first.
  nominatim(q, {200, R"([{"lat":")" + number(lat) + R"(","lon":")" + number(lng) + R"("}])"});
}

void FakeGeocoders::record(const char* service, SoupServerMessage* msg, const std::string& path) {
  Request r;
  r.service = service;
  r.path = path;
  r.query = LocalServer::query(msg);
  r.params = paramsOf(r.query);
  r.accept = LocalServer::header(msg, "Accept");
  r.userAgent = LocalServer::header(msg, "User-Agent");
  r.atMicros = base::Clock::current().monotonicMicros();
  requests.push_back(std::move(r));
}

}  // namespace app::testing
