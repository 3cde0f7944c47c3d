/*
 * Turns the backend's JSON into plain records and short texts for the user, with no I/O of its
 * own. A settings row goes through fromRow, which fills gaps with defaults. The answer of a test
 * or sync run is first narrowed to one source by showSyncAnswerOf: showSyncSummary does that step
 * itself, while a caller of ShowSyncDryRun::fromJson does it beforehand. The address check works
 * on text as typed, before anything is saved.
 */
#include "app/show/show_catalog_source_records.h"

#include "app/show/show_json_read.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;

// The fallback covers a key that is missing or null. A value of another type, such as a number for
// "name", throws instead of being replaced.
std::string orText(const Json& row, const char* key, std::string fallback) {
  return show_read::optText(row, key).value_or(std::move(fallback));
}

}  // namespace

const std::vector<std::string>& ShowCatalogSource::providers() {
  static const std::vector<std::string> list = {"epicor", "website_db", "generic_rest", "csv_url",
                                                "manual"};
  return list;
}

// An unknown provider is returned as it stands, so a stored "oddity" shows as "oddity" rather than
// as a blank label.
std::string ShowCatalogSource::labelOfProvider(const std::string& provider) {
  if (provider == "epicor") return "Epicor Kinetic";
  if (provider == "website_db") return "Website database";
  if (provider == "generic_rest") return "REST endpoint";
  if (provider == "csv_url") return "CSV file";
  if (provider == "manual") return "Manual only";
  return provider;
}

std::string ShowCatalogSource::providerLabel() const {
  return labelOfProvider(provider);
}

ShowCatalogSource ShowCatalogSource::fromRow(const Json& row) {
  ShowCatalogSource s;
  const Json* id = show_read::member(row, "id");
  // The id has no default, because saving, deleting and syncing all address a source by it.
  // wrongType must throw here, since the next line dereferences the pointer.
  if (!id || !id->is_string()) show_read::wrongType("id");
  s.id = id->get<std::string>();
  s.name = orText(row, "name", "Source");
  s.provider = orText(row, "provider", "generic_rest");
  s.baseUrl = show_read::optText(row, "base_url");
  s.writeUrl = show_read::optText(row, "write_url");
  s.readPath = show_read::optText(row, "read_path");
  s.companyCode = show_read::optText(row, "company_code");
  s.resourcePath = show_read::optText(row, "resource_path");
  s.authType = orText(row, "auth_type", "api_key");
  s.hasApiKey = show_read::flag(row, "has_api_key", false);
  s.username = show_read::optText(row, "username");
  s.hasPassword = show_read::flag(row, "has_password", false);
  s.hasBearerToken = show_read::flag(row, "has_bearer_token", false);
  // A field_map that is not an object, such as the text "sku=Part", leaves the map empty, and
  // entries whose value is not text are skipped. Neither case throws.
  if (const Json* map = show_read::member(row, "field_map"); map && map->is_object())
    for (const auto& [key, value] : map->items())
      if (value.is_string()) s.fieldMap[key] = value.get<std::string>();
  s.markupPercent = show_read::real(row, "markup_percent").value_or(0);
  s.defaultCategory = show_read::optText(row, "default_category");
  s.autoPublish = show_read::flag(row, "auto_publish", false);
  s.autoBuyable = show_read::flag(row, "auto_buyable", false);
  s.missingItemPolicy = orText(row, "missing_item_policy", "unpublish");
  s.syncEnabled = show_read::flag(row, "sync_enabled", true);
  s.fullSyncFrequency = orText(row, "full_sync_frequency", "daily");
  s.changesSyncFrequency = orText(row, "changes_sync_frequency", "hourly");
  s.syncHourUtc = static_cast<int>(show_read::whole(row, "sync_hour_utc").value_or(7));
  // A time that does not parse, such as "soon", leaves lastFullSyncAt empty, which the sources
  // screen shows as never synced.
  if (auto at = show_read::optText(row, "last_full_sync_at"))
    s.lastFullSyncAt = base::DateTime::tryParse(*at);
  s.lastStatus = show_read::optText(row, "last_status");
  s.lastError = show_read::optText(row, "last_error");
  s.lastItemCount = show_read::whole(row, "last_item_count").value_or(0);
  return s;
}

ShowSyncDryRun ShowSyncDryRun::fromJson(const Json& answer) {
  ShowSyncDryRun r;
  r.fetched = show_read::whole(answer, "fetched").value_or(0);
  r.mapped = show_read::whole(answer, "mapped").value_or(0);
  if (const Json* sample = show_read::member(answer, "sample"); sample && sample->is_array()) {
    for (const Json& item : *sample) {
      // Code that prints the sample looks up keys in each entry, so anything but an object is
      // refused here.
      if (!item.is_object()) show_read::wrongType("sample");
      r.sample.push_back(item);
    }
  }
  r.unmappedWarning = show_read::textForm(answer, "unmapped_warning");
  r.error = show_read::textForm(answer, "error");
  return r;
}

// An unknown provider counts as needing a URL, since the test names the two exceptions and not the
// kinds that are read by address.
bool catalogSourceNeedsReadUrl(const std::string& provider) {
  return provider != "manual" && provider != "website_db";
}

std::optional<std::string> catalogSourceUrlError(const std::string& baseUrl,
                                                 const std::string& provider,
                                                 const std::string& writeUrl) {
  const std::string base = trimText(baseUrl);
  if (!base.empty() && !base.starts_with("https://"))
    return provider == "website_db" ? "Read URL must start with https://"
                                    : "Base URL must start with https://";
  const std::string write = trimText(writeUrl);
  if (!write.empty() && !write.starts_with("https://")) return "Write URL must start with https://";
  if (catalogSourceNeedsReadUrl(provider) && base.empty())
    return "A URL is needed to read the catalog.";
  return std::nullopt;
}

std::optional<Json> showSyncAnswerOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  // An empty `results` array falls through to the object itself, which then usually reads as zero
  // counts.
  if (const Json* results = show_read::member(answer, "results");
      results && results->is_array() && !results->empty()) {
    if (!(*results)[0].is_object()) show_read::wrongType("results");
    return (*results)[0];
  }
  return answer;
}

std::string showSyncSummary(const Json& raw) {
  const auto answer = showSyncAnswerOf(raw);
  if (!answer) return "Sync finished";
  // A null error counts as no error, so {"error": null, "updated": 1} gives "1 updated". Any other
  // error wins over the counts, and one that is not text is dumped, as 42 becomes "Failed: 42".
  if (const Json* error = show_read::member(*answer, "error"))
    return "Failed: " + (error->is_string() ? error->get<std::string>() : error->dump());
  std::vector<std::string> parts;
  // Zero, missing and negative counts add no part; the calls below fix the order of the words.
  auto add = [&](const char* key, const char* word) {
    const std::int64_t n = show_read::whole(*answer, key).value_or(0);
    if (n > 0) parts.push_back(std::to_string(n) + word);
  };
  add("created", " added");
  add("updated", " updated");
  add("removed", " hidden");
  if (parts.empty()) return "Nothing changed";
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
  return out;
}

}  // namespace app
