// Outside catalogs a storefront fills itself from: the source record as the settings view gives
// it (flags in place of credentials), a test run's outcome, the address rules and the short text
// of a sync's answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct ShowCatalogSource {
  std::string id;
  std::string name = "Source";
  std::string provider = "generic_rest";
  std::optional<std::string> baseUrl, writeUrl, readPath, companyCode, resourcePath;
  std::string authType = "api_key";
  bool hasApiKey = false;
  std::optional<std::string> username;
  bool hasPassword = false, hasBearerToken = false;
  std::map<std::string, std::string> fieldMap;
  double markupPercent = 0;
  std::optional<std::string> defaultCategory;
  bool autoPublish = false, autoBuyable = false;
  std::string missingItemPolicy = "unpublish";
  bool syncEnabled = true;
  std::string fullSyncFrequency = "daily";
  std::string changesSyncFrequency = "hourly";
  int syncHourUtc = 7;
  std::optional<base::DateTime> lastFullSyncAt;
  std::optional<std::string> lastStatus, lastError;
  std::int64_t lastItemCount = 0;

  // Throws base::JsonTypeError when `id` is missing or not text, or a value has the wrong type.
  static ShowCatalogSource fromRow(const base::Json& row);
  bool isFailing() const { return lastStatus == "failed"; }
  std::string providerLabel() const;
  static std::string labelOfProvider(const std::string& provider);
  // In the order of the editor's choice list.
  static const std::vector<std::string>& providers();
};

struct ShowSyncDryRun {
  std::int64_t fetched = 0, mapped = 0;
  std::vector<base::Json> sample;
  std::optional<std::string> unmappedWarning, error;

  // Throws base::JsonTypeError for a sample entry that is not an object.
  static ShowSyncDryRun fromJson(const base::Json& answer);
  static ShowSyncDryRun failed(std::string error) { return {.error = std::move(error)}; }
};

// The first address message that applies, or none when the addresses are acceptable.
std::optional<std::string> catalogSourceUrlError(const std::string& baseUrl,
                                                 const std::string& provider,
                                                 const std::string& writeUrl);
bool catalogSourceNeedsReadUrl(const std::string& provider);

// The function's answer for one source: the first element of a non-empty `results` array, else
// the object itself; none when the answer is not an object.
std::optional<base::Json> showSyncAnswerOf(const base::Json& answer);
// "3 added, 1 hidden", "Nothing changed", "Failed: …" or "Sync finished".
std::string showSyncSummary(const base::Json& answer);

}  // namespace app
