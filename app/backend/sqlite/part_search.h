// How well a part matches typed or scanned text, the same way on every screen: normalising, LIKE
// escaping, scoring and ranking.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct PartSearchFields {
  std::optional<std::string> barcode;
  std::optional<std::string> notes;
  std::optional<std::string> partType;
};

class PartSearch {
 public:
  static std::string normalize(const std::optional<std::string>& text);
  static std::string compact(const std::optional<std::string>& text);
  static std::vector<std::string> tokens(const std::optional<std::string>& text);
  static std::vector<std::string> barcodeVariants(std::string_view text);
  static std::string escapeLike(std::string_view text);

  static int score(const std::optional<std::string>& description,
                   const std::optional<std::string>& manufacturerPartNumber,
                   const std::optional<std::string>& partNumber, std::string_view query,
                   const PartSearchFields& more = {});

  // Best first, at most `limit`; a blank query keeps the first `limit` items as given.
  template <typename T, typename ScoreOf>
  static std::vector<T> rank(std::vector<T> items, std::string_view query, ScoreOf scoreOf,
                             std::size_t limit = 200) {
    if (isBlank(query)) {
      if (items.size() > limit) items.erase(items.begin() + limit, items.end());
      return items;
    }
    std::vector<std::pair<int, std::size_t>> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
      int s = scoreOf(items[i]);
      if (s > 0) kept.emplace_back(s, i);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (kept.size() > limit) kept.resize(limit);
    std::vector<T> out;
    out.reserve(kept.size());
    for (const auto& [s, i] : kept) out.push_back(std::move(items[i]));
    return out;
  }

 private:
  static bool isBlank(std::string_view text);
};

// "%" + the escaped text + "%": a LIKE pattern (escape character "\\") that finds the text as
// typed.
std::string likeContains(std::string_view text);

}  // namespace app
