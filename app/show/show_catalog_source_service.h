// The organization's outside catalog sources on the backend: settings read and written through
// the settings view (credentials write-only), and test and sync runs of the "show-catalog-sync"
// function, whose failures come back as their results.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/show/show_catalog_source_records.h"
#include "base/future.h"

namespace app {

struct ShowCatalogSourceDraft {
  std::optional<std::string> id;
  std::string name, provider = "generic_rest";
  std::string baseUrl, writeUrl, readPath, companyCode, resourcePath;
  std::string authType = "api_key";
  // Sent only when typed: blank keeps what is stored.
  std::string apiKey, username, password, bearerToken;
  std::map<std::string, std::string> fieldMap;
  double markupPercent = 0;
  std::string defaultCategory;
  bool autoPublish = false, autoBuyable = false;
  std::string missingItemPolicy = "unpublish";
  bool syncEnabled = true;
  std::string fullSyncFrequency = "daily", changesSyncFrequency = "hourly";
  int syncHourUtc = 7;
};

class ShowCatalogSourceService {
 public:
  static ShowCatalogSourceService& instance();
  virtual ~ShowCatalogSourceService() = default;

  static constexpr const char* kFunction = "show-catalog-sync";

  virtual base::Future<std::vector<ShowCatalogSource>> listSources();
  // The source's id; none without an organization (nothing is written) or when no row came back.
  virtual base::Future<std::optional<std::string>> saveSource(ShowCatalogSourceDraft draft);
  virtual base::Future<void> deleteSource(std::string id);
  virtual base::Future<void> setEnabled(std::string id, bool enabled);
  virtual base::Future<ShowSyncDryRun> testConnection(std::string id);
  // "full" or "changes".
  virtual base::Future<std::string> syncNow(std::string id, std::string mode);
};

}  // namespace app
