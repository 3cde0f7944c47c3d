// Store links: telling a store's search page from a product page, and the tracking parameters
// every outgoing product link carries.
#pragma once

#include <optional>
#include <string>

namespace app {

class StoreProductLinks {
 public:
  // A store's or search engine's results page rather than a product page; text that is not a
  // link with a host is none.
  static bool isSearchPage(const std::optional<std::string>& url);
  // The trimmed link when it may be stored on a part: a web link ("http…") that is no search
  // page; else none.
  static std::optional<std::string> linkToSave(const std::optional<std::string>& url);
};

struct AffiliateSettings {
  std::string source = "baltrune_app";
  std::string campaign = "baltrune";
  std::string ref = "baltrune";
};

class IndustrialPartsService {
 public:
  static IndustrialPartsService& instance();

  const AffiliateSettings& settings() const { return settings_; }
  void setSettings(AffiliateSettings settings) { settings_ = std::move(settings); }

  // Empty for an empty link, a search page unchanged, any other link with utm_source,
  // utm_medium, utm_campaign and ref set (a key already there keeps its place). Throws
  // std::invalid_argument for text that is not a link.
  std::string appendAffiliateParams(const std::optional<std::string>& url) const;

 private:
  AffiliateSettings settings_;
};

}  // namespace app
