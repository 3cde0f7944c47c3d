/*
 * Builds the server's settings in two layers of text keys: the config file first, then the
 * OSKENDEL_ environment variables. Both layers land in one shared `values` map, and the typed
 * fields are derived again from the whole map after each layer, so a later layer overrides single
 * keys and keeps the rest. The checks for required values run last, once both layers have had the
 * chance to supply them.
 */
#include "backend/server/core/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace backend {
namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Accepts a value only when the number fills it whole: for "12abc" stoll stops after 2 of 5
// characters, so it is refused. Empty, non-numeric and out-of-range text makes stoll throw, which
// ends in the same error.
long long toNumber(const std::string& key, const std::string& v) {
  size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != v.size())
    throw std::runtime_error("setting " + key + " is not a number");
  return n;
}

}  // namespace

std::map<std::string, std::string> parseConfigText(const std::string& text) {
  std::map<std::string, std::string> kv;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Splits at the first '=', so a value may itself hold '=', as a URL with query parameters
    // does.
    auto eq = t.find('=');
    if (eq == std::string::npos) throw std::runtime_error("config line without '=': " + t);
    auto key = trim(t.substr(0, eq));
    auto value = trim(t.substr(eq + 1));
    // One pair of quotes is removed after trimming, so quoting keeps spaces at the ends of a
    // value. The size check leaves a lone quote as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // A key given twice keeps its last value.
    kv[key] = value;
  }
  return kv;
}

std::optional<std::string> Settings::value(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// The fallback serves only for an absent key. A present value outside these four lower-case
// spellings, such as "TRUE" or "off", is false even when the fallback is true.
bool Settings::flag(const std::string& key, bool fallback) const {
  auto v = value(key);
  if (!v) return fallback;
  return *v == "true" || *v == "1" || *v == "yes" || *v == "on";
}

void Settings::applyValues(const std::map<std::string, std::string>& kv) {
  for (const auto& [k, v] : kv) values[k] = v;
  if (auto v = value("db-url")) databaseUrl = *v;
  if (auto v = value("db-schemas")) {
    // Drops the default "public", and on a second call the names parsed by the first, which would
    // otherwise be listed twice.
    schemas.clear();
    std::stringstream ss(*v);
    std::string part;
    while (std::getline(ss, part, ',')) {
      part = trim(part);
      if (!part.empty()) schemas.push_back(part);
    }
  }
  if (auto v = value("jwt-secret")) jwtSecret = *v;
  if (auto v = value("server-host")) host = *v;
  if (auto v = value("server-port")) port = static_cast<int>(toNumber("server-port", *v));
  if (auto v = value("server-port-file")) portFile = *v;
  if (auto v = value("data-dir")) dataDir = *v;
  if (auto v = value("workers")) workers = static_cast<int>(toNumber("workers", *v));
  if (auto v = value("max-rows")) maxRows = toNumber("max-rows", *v);
  if (auto v = value("max-body-bytes")) maxBodyBytes = toNumber("max-body-bytes", *v);
  if (auto v = value("jwt-exp")) jwtExpirySeconds = toNumber("jwt-exp", *v);
  if (auto v = value("max-response-bytes")) maxResponseBytes = toNumber("max-response-bytes", *v);
  auto timeout = [&](const char* key, long long& field) {
    if (auto v = value(key)) {
      field = toNumber(key, *v);
      if (field < 0) throw std::runtime_error(std::string(key) + " must not be negative");
    }
  };
  timeout("statement-timeout-anon", anonStatementTimeoutMs);
  timeout("statement-timeout-authenticated", authenticatedStatementTimeoutMs);
  timeout("statement-timeout-service-role", serviceStatementTimeoutMs);
}

long long Settings::statementTimeoutMs(const std::string& role) const {
  if (role == "anon") return anonStatementTimeoutMs;
  if (role == "authenticated") return authenticatedStatementTimeoutMs;
  if (role == "service_role") return serviceStatementTimeoutMs;
  return 0;
}

Settings Settings::load(const std::optional<std::string>& configFile) {
  Settings s;
  if (configFile) {
    std::ifstream f(*configFile);
    if (!f) throw std::runtime_error("cannot read config file " + *configFile);
    std::stringstream buf;
    buf << f.rdbuf();
    s.applyValues(parseConfigText(buf.str()));
  }
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("OSKENDEL_", 0) != 0) continue;
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // 9 is the length of "OSKENDEL_", so OSKENDEL_SERVER_PORT becomes "server-port" here.
    std::string key = entry.substr(9, eq - 9);
    for (auto& c : key) c = c == '_' ? '-' : static_cast<char>(std::tolower(c));
    // These short names are stored under the config file's keys, so they override the file's
    // entries instead of standing beside them.
    if (key == "db-uri") key = "db-url";
    if (key == "host") key = "server-host";
    if (key == "port") key = "server-port";
    env[key] = entry.substr(eq + 1);
  }
  s.applyValues(env);
  if (s.jwtSecret.size() < 32)
    throw std::runtime_error("jwt-secret must have at least 32 characters");
  if (s.databaseUrl.empty()) throw std::runtime_error("db-url is required");
  // Reached by a list without names, such as "," alone.
  if (s.schemas.empty()) throw std::runtime_error("db-schemas is empty");
  if (s.workers < 1) s.workers = 1;
  return s;
}

}  // namespace backend
