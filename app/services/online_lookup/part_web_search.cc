#include "app/services/online_lookup/part_web_search.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/backend/sqlite/part_search.h"

namespace app {
namespace {

constexpr std::array<std::string_view, 32> kGenericWords = {
    "tire",        "tyre",        "load",   "range",  "the",      "and",    "for",
    "with",        "part",        "new",    "buy",    "make",     "from",   "your",
    "used",        "size",        "type",   "inch",   "black",    "white",  "lighting",
    "accessories", "receptacle",  "duplex", "listed", "standard", "wiring", "electrical",
    "compliance",  "residential", "device", "outlet"};

std::string trimmed(const std::optional<std::string>& text) {
  if (!text) return "";
  const auto first = text->find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  return text->substr(first, text->find_last_not_of(" \t\r\n\f\v") - first + 1);
}

bool hasDigit(const std::string& word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> PartWebSearch::distinctiveTokens(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  for (auto& word : PartSearch::tokens(text)) {
    if (std::find(kGenericWords.begin(), kGenericWords.end(), word) != kGenericWords.end())
      continue;
    if (word.size() < 3 && !hasDigit(word)) continue;
    if (std::find(out.begin(), out.end(), word) != out.end()) continue;
    out.push_back(std::move(word));
  }
  return out;
}

std::string PartWebSearch::searchQuery(const std::optional<std::string>& partNumber,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& brand,
                                       const std::optional<std::string>& mfgPartNumber) {
  std::vector<std::string> numbers, compactNumbers;
  for (const auto& number : {trimmed(mfgPartNumber), trimmed(partNumber)}) {
    if (number.empty()) continue;
    const std::string c = PartSearch::compact(number);
    if (std::find(compactNumbers.begin(), compactNumbers.end(), c) != compactNumbers.end())
      continue;
    numbers.push_back(number);
    compactNumbers.push_back(c);
  }
  std::vector<std::string> pieces = numbers;
  const std::string b = trimmed(brand);
  if (!b.empty() && std::find(compactNumbers.begin(), compactNumbers.end(),
                              PartSearch::compact(b)) == compactNumbers.end())
    pieces.push_back(b);
  std::size_t words = 0;
  for (const auto& word : distinctiveTokens(description)) {
    if (words == 6) break;
    const std::string c = PartSearch::compact(word);
    const bool insideNumber =
        std::any_of(compactNumbers.begin(), compactNumbers.end(),
                    [&](const std::string& n) { return n.find(c) != std::string::npos; });
    if (insideNumber) continue;
    pieces.push_back(word);
    ++words;
  }
  std::string out;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

}  // namespace app
