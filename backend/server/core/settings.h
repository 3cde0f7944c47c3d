#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// The server's settings. Read from a config file of `key = value` lines (when given), then from
// OSKENDEL_* environment variables, which win: OSKENDEL_DB_URL, OSKENDEL_DB_SCHEMAS,
// OSKENDEL_JWT_SECRET, OSKENDEL_HOST, OSKENDEL_PORT, ... (the key upper-cased, '-' as '_').
struct Settings {
  std::string databaseUrl;                      // db-url
  std::vector<std::string> schemas{"public"};   // db-schemas, comma separated; first is default
  std::string jwtSecret;                        // jwt-secret (required)
  std::string host = "127.0.0.1";               // server-host
  int port = 0;                                 // server-port; 0 picks a free port
  std::string portFile;                         // server-port-file: the bound port is written here
  std::string dataDir;                          // data-dir: files of storage and friends
  int workers = 8;                              // workers: request processes, one connection each
  long long maxRows = 1000;                     // max-rows: cap on rows a read returns
  long long maxBodyBytes = 50LL * 1024 * 1024;  // max-body-bytes: larger requests get 413
  long long jwtExpirySeconds = 3600;            // jwt-exp
  long long maxResponseBytes = 32LL * 1024 * 1024;  // max-response-bytes: larger reads are refused
  // statement-timeout-anon, -authenticated, -service-role: milliseconds a request's statement may
  // run as that role before the database cancels it; 0 is no limit.
  long long anonStatementTimeoutMs = 3000;
  long long authenticatedStatementTimeoutMs = 8000;
  long long serviceStatementTimeoutMs = 0;
  // Every key read, so that modules can have their own settings (e.g. "auth-confirm-email").
  std::map<std::string, std::string> values;

  std::optional<std::string> value(const std::string& key) const;
  bool flag(const std::string& key, bool fallback) const;
  long long statementTimeoutMs(const std::string& role) const;

  // Throws std::runtime_error on an unreadable file, a bad number or a missing required value.
  static Settings load(const std::optional<std::string>& configFile);
  // Parses the lines of a config file into `values`, then applies the typed fields.
  void applyValues(const std::map<std::string, std::string>& kv);
};

std::map<std::string, std::string> parseConfigText(const std::string& text);

}  // namespace backend
