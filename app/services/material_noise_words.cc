#include "app/services/material_noise_words.h"

#include <array>
#include <cstdint>

#include "app/utils/ecma_regex.h"

namespace app {

const std::string_view kNoiseWordsPattern =
    R"(^(sub\s*total|total|tax|grand total|balance|amount due|change|cash|credit|debit|visa|mastercard|thank you|thanks|receipt|invoice|order (summary|number|#)|customer copy|merchant copy|store\s*#|reg\s*#|cashier|date|time|page \d+|qty\s+(item|description)|item\s+(qty|description)|description\s+qty|materials? list|bill of materials|bom|shopping list|buy list|take ?off)\b)";

namespace {

// Every word of the pattern opens with three fixed letters: one bit for each such opening,
// lower-case, by its letters' places in the alphabet. A text opening with three other ASCII
// characters cannot match.
constexpr std::size_t kLetters = 26;
constexpr std::size_t place(char a, char b, char c) {
  return (static_cast<std::size_t>(a - 'a') * kLetters + static_cast<std::size_t>(b - 'a')) *
             kLetters +
         static_cast<std::size_t>(c - 'a');
}
constexpr auto kOpenings = [] {
  const char* const words[] = {"sub", "tot", "tax", "gra", "bal", "amo", "cha", "cas",
                               "cre", "deb", "vis", "mas", "tha", "rec", "inv", "ord",
                               "cus", "mer", "sto", "reg", "dat", "tim", "pag", "qty",
                               "ite", "des", "mat", "bil", "bom", "sho", "buy", "tak"};
  std::array<std::uint64_t, (kLetters * kLetters * kLetters + 63) / 64> bits{};
  for (const char* w : words) {
    const std::size_t at = place(w[0], w[1], w[2]);
    bits[at / 64] |= std::uint64_t{1} << (at % 64);
  }
  return bits;
}();

const EcmaRegex& noiseWords() {
  static const EcmaRegex r(kNoiseWordsPattern, {.ignoreCase = true});
  return r;
}

}  // namespace

bool startsWithNoiseWord(std::string_view text) {
  // Each word is at least three characters, each at least a byte.
  if (text.size() < 3) return false;
  const auto a = static_cast<unsigned char>(text[0]), b = static_cast<unsigned char>(text[1]),
             c = static_cast<unsigned char>(text[2]);
  // Outside ASCII some letters match ASCII ones when case is ignored (the long s, the Kelvin
  // sign): the pattern decides.
  if ((a | b | c) < 0x80) {
    // Setting 0x20 lower-cases ASCII letters and turns no other character into one.
    const char la = static_cast<char>(a | 0x20), lb = static_cast<char>(b | 0x20),
               lc = static_cast<char>(c | 0x20);
    auto letter = [](char l) { return l >= 'a' && l <= 'z'; };
    if (!letter(la) || !letter(lb) || !letter(lc)) return false;
    const std::size_t at = place(la, lb, lc);
    if ((kOpenings[at / 64] >> (at % 64) & 1) == 0) return false;
  }
  return noiseWords().contains(text);
}

}  // namespace app
