#include "app/services/material_noise_words.h"

#include <array>
#include <cstdint>
#include <string_view>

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

// For each opening, the text that every word of the pattern with that opening starts with, in
// lower case. A text whose next ASCII characters differ cannot match ("Custom trim" is no
// "customer copy"); a character outside ASCII goes to the pattern, as above.
struct Opening {
  std::size_t at;
  std::string_view word;
};
constexpr Opening kWords[] = {
    {place('t', 'o', 't'), "total"},       {place('g', 'r', 'a'), "grand total"},
    {place('b', 'a', 'l'), "balance"},     {place('a', 'm', 'o'), "amount due"},
    {place('c', 'h', 'a'), "change"},      {place('c', 'a', 's'), "cash"},
    {place('c', 'r', 'e'), "credit"},      {place('d', 'e', 'b'), "debit"},
    {place('v', 'i', 's'), "visa"},        {place('m', 'a', 's'), "mastercard"},
    {place('t', 'h', 'a'), "thank"},       {place('r', 'e', 'c'), "receipt"},
    {place('i', 'n', 'v'), "invoice"},     {place('o', 'r', 'd'), "order "},
    {place('c', 'u', 's'), "customer copy"}, {place('m', 'e', 'r'), "merchant copy"},
    {place('s', 't', 'o'), "store"},       {place('d', 'a', 't'), "date"},
    {place('t', 'i', 'm'), "time"},        {place('p', 'a', 'g'), "page "},
    {place('i', 't', 'e'), "item"},        {place('d', 'e', 's'), "description"},
    {place('m', 'a', 't'), "material"},    {place('b', 'i', 'l'), "bill of materials"},
    {place('s', 'h', 'o'), "shopping list"}, {place('b', 'u', 'y'), "buy list"},
    {place('t', 'a', 'k'), "take"}};

bool restRulesOut(std::size_t opening, std::string_view text) {
  for (const Opening& o : kWords) {
    if (o.at != opening) continue;
    for (std::size_t i = 3; i < o.word.size(); ++i) {
      if (i >= text.size()) return true;
      const auto d = static_cast<unsigned char>(text[i]);
      if (d >= 0x80) return false;
      const char w = o.word[i];
      const bool same = w >= 'a' && w <= 'z' ? (d | 0x20) == w : d == w;
      if (!same) return true;
    }
    return false;
  }
  return false;
}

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
    if (restRulesOut(at, text)) return false;
  }
  return noiseWords().contains(text);
}

}  // namespace app
