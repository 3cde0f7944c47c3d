/*
 * Reads the recognised text of a part label into a part number, a description and a printed
 * barcode, then looks for the part in a catalog. PartLabelReader::parse() cuts the text into lines
 * and gives each line to the first rule that takes it, so the order of the rules decides what a
 * line becomes. PartLabelResolver::resolve() works on that reading: equal compact keys are tried
 * first, and scoring against the entries follows when none agree. The outcome is one match, a list
 * of candidates or neither. The compiled patterns are the shared state, built once and read
 * thereafter.
 */
#include "app/services/scanning/part_label_reader.h"

#include <algorithm>
#include <cctype>

#include "app/backend/sqlite/part_search.h"
#include "app/utils/icu_regex.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

struct LabelPatterns {
  // Tested at the start of a line, so a line that opens with one of these words is dropped whole,
  // as "Qty 5" is. The closing word boundary spares longer words: "Binder" is not taken for "bin".
  IcuRegex noise{
      "^(manufacturer barcode|no manufacturer barcode|barcode|qr(?:\\s*code)?|drop\\s*off|"
      "bin(?:\\s*tab)?|baltrune|page\\s+[0-9]+|qty|quantity)\\b",
      {.ignoreCase = true}};
  // A label word may not run on into a letter: "Pneumatic" is no "PN", "Modeling" no "Model".
  IcuRegex labeled{
      "^(?:part\\s*(?:number|num|no|#)?|p\\s*/?\\s*n|sku|item\\s*(?:number|num|no|#)?|"
      "mfg\\.?\\s*(?:part)?(?:\\s*(?:number|num|no|#))?|catalog\\s*(?:number|no|#)?|model)"
      "(?![A-Za-z])\\s*[:#.\\-]?\\s*(.+)$",
      {.ignoreCase = true}};
  IcuRegex descriptionLabel{"^(?:description|desc|name)\\s*[:#.\\-]?\\s*(.+)$",
                            {.ignoreCase = true}};
  IcuRegex sizeOnly{"^[0-9\\s./\"\u2033x\u00d7-]+$", {.ignoreCase = true}};
  IcuRegex money{"^\\$?[0-9]+\\.[0-9]{2}$"};
  IcuRegex date{"^[0-9]{1,2}[/-][0-9]{1,2}[/-][0-9]{2,4}$"};
  IcuRegex dropOff{"^drop\\s*off$", {.ignoreCase = true}};
  IcuRegex placeholder{"^Barcode\\s+[0-9]{6,}$", {.ignoreCase = true}};
};

const LabelPatterns& labelPatterns() {
  static const LabelPatterns* p = new LabelPatterns();
  return *p;
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns the trimmed text, or nothing when it is missing or blank, so a result means that the
// text is not blank.
std::optional<std::string> blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string joined(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += parts[i];
  }
  return out;
}

int letterCount(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), isAsciiLetter));
}

// Accepts 11 to 14 digits with nothing but white space between them: "0 36000 29145 2" has 12 and
// passes, while a dash makes the two counts differ.
bool isPrintedCode(std::string_view text) {
  std::size_t digits = 0, nonSpace = 0;
  for (char c : text) {
    if (isAsciiDigit(c)) ++digits;
    if (!isAsciiSpace(c)) ++nonSpace;
  }
  return digits >= 11 && digits <= 14 && digits == nonSpace;
}

std::string withoutSpace(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!isAsciiSpace(c)) out += c;
  return out;
}

bool looksLikePartNumber(std::string_view raw) {
  const std::string text = trimText(raw);
  if (text.size() < 2 || text.size() > 40) return false;
  const LabelPatterns& p = labelPatterns();
  // Sizes, prices and dates hold digits too, so they are ruled out before the shape test: "1/2 x
  // 3", "$12.50" and "12/19/26" are no part numbers.
  if (p.noise.contains(text) || p.date.contains(text) || p.money.contains(text) ||
      p.sizeOnly.contains(text))
    return false;
  const auto parts = splitWords(text);
  if (parts.size() > 2) return false;
  const std::string compact = PartSearch::compact(text);
  if (compact.size() < 3 || compact.size() > 24) return false;
  if (isPrintedCode(compact)) return false;
  const bool digit = std::any_of(compact.begin(), compact.end(), isAsciiDigit);
  const bool letter = std::any_of(compact.begin(), compact.end(), isAsciiLetter);
  if (digit && letter) return true;
  return digit && parts.size() == 1 && compact.size() <= 8;
}

struct Split {
  std::optional<std::string> partNumber;
  std::optional<std::string> rest;
};

Split splitLabeled(std::string_view value) {
  const std::string trimmed = trimText(value);
  const auto parts = splitWords(trimmed);
  if (parts.empty()) return {};
  const bool one = parts.size() == 1;
  // A single word after a label is taken without the shape test, so "P/N: 12345" gives 12345. Of
  // several words, the first is taken when it looks like a number: "AB-123 Hex bolt" splits into
  // AB-123 and "Hex bolt".
  if (one || looksLikePartNumber(parts[0])) {
    const std::string candidate = one ? trimmed : parts[0];
    const std::optional<std::string> rest =
        one ? std::nullopt : std::optional<std::string>(joined(parts, 1));
    if (one || looksLikePartNumber(candidate)) return {candidate, blank(rest)};
  }
  // Catches numbers printed in two groups: in "AB 123" the first word alone has no digit, but the
  // whole passes.
  if (looksLikePartNumber(trimmed)) return {trimmed, std::nullopt};
  return {parts[0], blank(joined(parts, 1))};
}

bool isDescriptive(std::string_view line) {
  const LabelPatterns& p = labelPatterns();
  return !p.noise.contains(line) && !p.sizeOnly.contains(line) && letterCount(line) >= 2;
}

// Lines with runs of white space made one blank, trimmed, empty ones dropped.
std::vector<std::string> labelLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // A \r\n pair yields an empty line between its two characters, which is dropped like other blank
  // ones. After a final line break the position equals the text's size, and the break below then
  // ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string line = collapseWhiteSpace(text.substr(at, end - at));
    if (!line.empty()) out.push_back(std::move(line));
    if (end == text.size()) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

bool PartLabelReading::hasPartIdentity() const {
  return (partNumber && !partNumber->empty()) || (barcode && !barcode->empty()) ||
         (description && trimText(*description).size() >= 3);
}

PartLabelReading PartLabelReader::parse(std::string_view text) {
  const LabelPatterns& p = labelPatterns();
  const auto lines = labelLines(text);
  PartLabelReading reading;
  if (lines.empty()) return reading;
  // Looked up over all lines beforehand, because the loop below skips a "DROP OFF" line as noise.
  reading.isDropOffLabel =
      std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return p.dropOff.contains(l); });

  std::optional<std::string> partNumber, printedCode;
  std::vector<std::string> description;
  for (const std::string& line : lines) {
    if (p.noise.contains(line)) continue;
    if (auto m = p.labeled.find(line)) {
      const Split split = splitLabeled(m->group(1).value_or(""));
      if (split.partNumber) {
        // A labelled number replaces one found earlier, which moves to the front of the
        // description. "PUMP-2" followed by "SKU: X-9" gives the number X-9 and a description that
        // begins with PUMP-2.
        if (partNumber && *partNumber != *split.partNumber)
          description.insert(description.begin(), *partNumber);
        partNumber = split.partNumber;
      }
      if (split.rest) description.push_back(*split.rest);
      continue;
    }
    if (auto m = p.descriptionLabel.find(line)) {
      std::string value = trimText(m->group(1).value_or(""));
      if (!value.empty()) description.push_back(std::move(value));
      continue;
    }
    if (isPrintedCode(line)) {
      if (!printedCode) printedCode = withoutSpace(line);
      continue;
    }
    if (!partNumber && looksLikePartNumber(line)) {
      partNumber = line;
      continue;
    }
    if (isDescriptive(line)) description.push_back(line);
  }
  std::optional<std::string> joinedDescription;
  if (!description.empty()) {
    joinedDescription = description[0];
    if (description.size() > 1) *joinedDescription += " " + description[1];
  }
  reading.partNumber = blank(partNumber);
  reading.description = blank(joinedDescription);
  reading.barcode = blank(printedCode);
  return reading;
}

std::string PartLabelCatalogEntry::label() const {
  if (auto n = blank(partNumber)) return *n;
  if (auto d = blank(description)) return *d;
  return "Part " + std::to_string(id);
}

PartLabelDecision PartLabelResolver::resolve(const PartLabelReading& reading,
                                             const std::vector<PartLabelCatalogEntry>& entries) {
  if (reading.isDropOffLabel || !reading.hasPartIdentity()) return {};

  std::vector<std::string> keys;
  for (const auto& field : {reading.partNumber, reading.barcode}) {
    if (!field || field->empty()) continue;
    std::string key = PartSearch::compact(*field);
    if (key.size() >= 3) keys.push_back(std::move(key));
  }
  if (!keys.empty()) {
    std::vector<PartLabelCatalogEntry> exact;
    for (const auto& e : entries) {
      for (const auto& field : {e.partNumber, e.mfgPartNumber, e.barcode}) {
        const std::string c = PartSearch::compact(field);
        if (!c.empty() && std::find(keys.begin(), keys.end(), c) != keys.end()) {
          exact.push_back(e);
          break;
        }
      }
    }
    // One exact hit settles the match. Several go back as candidates in catalog order, without
    // scoring and without the limit of six.
    if (exact.size() == 1) return {.match = exact.front(), .candidates = {}};
    if (exact.size() > 1) return {.match = std::nullopt, .candidates = std::move(exact)};
  }

  std::vector<std::string> queries;
  for (const auto& field : {reading.partNumber, reading.barcode, reading.description})
    if (blank(field)) queries.push_back(*field);
  std::vector<std::pair<int, std::size_t>> ranked;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    int best = 0;
    for (const auto& q : queries)
      best = std::max(best, PartSearch::score(e.description, e.mfgPartNumber, e.partNumber, q,
                                              {.barcode = e.barcode}));
    if (best > 0) ranked.emplace_back(best, i);
  }
  if (ranked.empty()) return {};
  // The stable sort keeps entries with equal scores in catalog order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  const int best = ranked[0].first;
  const int runnerUp = ranked.size() > 1 ? ranked[1].first : 0;
  const int lead = best - runnerUp;
  // The top score has to be high and clear of the next: 860 against 730 matches by a lead of 130,
  // 730 against 570 by 160, but 900 against 790 leads by 110 and goes to the candidates. A lone
  // scored entry leads by its whole score.
  if ((best >= 850 && lead >= 120) || (best >= 720 && lead >= 150))
    return {.match = entries[ranked[0].second], .candidates = {}};
  PartLabelDecision decision;
  for (const auto& [score, i] : ranked) {
    // The scores descend, so the first one under 500 ends the list, which can stay empty.
    if (score < 500 || decision.candidates.size() == 6) break;
    decision.candidates.push_back(entries[i]);
  }
  return decision;
}

// Matches the whole trimmed text, so "Barcode 036000" fits and "Barcode 036000 bolt" does not.
bool PartLabelParser::isPlaceholderDescription(std::string_view text) {
  return labelPatterns().placeholder.contains(trimText(text));
}

}  // namespace app
