/*
 * Picks the likeliest licence plate out of recognised text. extractPlate splits the text into
 * lines and the lines into pieces, consider normalises and scores them, and the highest score
 * wins. Candidates hold just A-Z and 0-9, so their byte length is their character count.
 */
#include "app/services/scanning/license_plate_ocr_service.h"

#include <algorithm>
#include <vector>

#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"

namespace app {
namespace {

struct PlatePatterns {
  IcuRegex lineBreaks{"[\\n\\r]+"};
  IcuRegex separators{"[\\s\\|/\\\\\u00b7\u2022]+"};
  IcuRegex digitThenTwoLetters{"^[0-9][A-Z]{2}"};
};

const PlatePatterns& platePatterns() {
  static const PlatePatterns* p = new PlatePatterns();
  return *p;
}

struct PlateCandidate {
  std::string text;
  int score = 0;
};

// Pieces of the text between matches of the pattern, empty ones included.
std::vector<std::string> splitAt(const IcuRegex& pattern, std::string_view text) {
  // N matches give N + 1 pieces; the empty ones are dropped later, by the trim in extractPlate or
  // by normalizePlate.
  std::vector<std::string> out;
  std::size_t at = 0;
  for (const auto& m : pattern.findAll(text)) {
    out.emplace_back(text.substr(at, m.start - at));
    at = m.end;
  }
  out.emplace_back(text.substr(at));
  return out;
}

void consider(std::vector<PlateCandidate>& candidates, std::string_view text) {
  const auto plate = LicensePlateOcrService::normalizePlate(text);
  if (!plate) return;
  const int n = static_cast<int>(plate->size());
  if (n < 2 || n > 8) return;
  const bool hasLetter =
      std::any_of(plate->begin(), plate->end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool hasDigit =
      std::any_of(plate->begin(), plate->end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!hasLetter && !hasDigit) return;
  // Two digits pass, two letters do not.
  if (!hasDigit && n < 3) return;
  // "ABC1234" scores 40 + 30 + 7 = 77, "ABC" 3 and "1234" 10 + 4 - 15 = -1. Scores only rank: a
  // lone candidate with a negative score is still picked.
  int score = 0;
  if (hasLetter && hasDigit) score += 40;
  if (n >= 5 && n <= 7) score += 30;
  if (n == 4 || n == 8) score += 10;
  score += n;
  if (!hasLetter) score -= 15;
  // "1ABC2345" ends at 40 + 10 + 8 - 5 = 53.
  if (n == 8 && platePatterns().digitThenTwoLetters.contains(*plate)) score -= 5;
  candidates.push_back({*plate, score});
}

}  // namespace

LicensePlateOcrService& LicensePlateOcrService::instance() {
  static LicensePlateOcrService* service = new LicensePlateOcrService();
  return *service;
}

// Drops everything but ASCII letters and digits, so "ab-12 c" becomes "AB12C"; none when nothing
// is left.
std::optional<std::string> LicensePlateOcrService::normalizePlate(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> LicensePlateOcrService::extractPlate(std::string_view text) const {
  if (trimText(text).empty()) return std::nullopt;
  const PlatePatterns& p = platePatterns();
  std::vector<PlateCandidate> candidates;
  for (const std::string& raw : splitAt(p.lineBreaks, text)) {
    const std::string line = trimText(raw);
    if (line.empty()) continue;
    // The whole line goes in as well as its pieces, so a plate read with a gap, "ABC 1234", is
    // also scored joined.
    consider(candidates, line);
    for (const std::string& piece : splitAt(p.separators, line)) consider(candidates, piece);
  }
  if (candidates.empty()) return std::nullopt;
  // Stable, so on equal scores the earlier line wins, and a line wins over its own pieces.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  base::debugConsole("LicensePlateOcr: picked " + candidates[0].text +
                     " (score=" + std::to_string(candidates[0].score) + ") from " +
                     std::to_string(candidates.size()) + " candidates");
  return candidates[0].text;
}

}  // namespace app
