/*
 * Reads a tyre's size, ratings and names out of recognised text and renders them back as display
 * texts. Parsing looks for the size first, then for load and speed in what follows it, while ply
 * rating, load range and names come from the whole text. A part that is not found leaves its
 * fields unset and does not stop the others. The accessors store nothing: they work from the
 * fields on each call, through fixed tables that answer none for an unknown key.
 */
#include "app/utils/tire_size.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "app/utils/icu_regex.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// parse reads these patterns by group number, so adding or moving a capturing group means changing
// parse too.
struct TirePatterns {
  // Groups are service type, width, aspect ratio, construction and rim: "LT245/75R16" gives LT,
  // 245, 75, R, 16. The service type is optional and the rim may carry one decimal, as in 19.5.
  IcuRegex size{
      "\\b(P|LT|ST|T|C)?\\s?([0-9]{3})\\s*/\\s*([0-9]{2,3})\\s*(R|D|B|-)\\s*([0-9]{2}(?:\\.[0-9])?)"
      "\\b",
      {.ignoreCase = true}};
  IcuRegex loadSpeed{"\\b([0-9]{2,3})\\s*/\\s*([0-9]{2,3})\\s*([A-Z])\\b", {.ignoreCase = true}};
  IcuRegex singleLoadSpeed{"\\b([0-9]{2,3})\\s*([A-Z])\\b", {.ignoreCase = true}};
  IcuRegex ply{"\\b([0-9]{1,2})\\s*PR\\b", {.ignoreCase = true}};
  // The letter lands in group 1 for "LR E" and in group 2 for "LOAD RANGE E".
  IcuRegex loadRange{"\\b(?:LR\\s*([A-N])|LOAD\\s*RANGE\\s*([A-N]))\\b", {.ignoreCase = true}};
  IcuRegex numbersOnly{"^[0-9][0-9\\s/-]*$"};
  IcuRegex letter{"[A-Za-z]"};
};

// The patterns are built on first use and never deleted, so the reference stays valid until the
// process ends, even while other statics are being destroyed.
const TirePatterns& tirePatterns() {
  static const TirePatterns* p = new TirePatterns();
  return *p;
}

// A row is found by position, not by its first number, so the included table must run from 60 to
// 150 in order without gaps. Index 102 reads row 42, which is 850 kg. An absent index or one
// outside the range gives none.
std::optional<int> loadKilograms(std::optional<int> index) {
  static constexpr std::pair<int, int> kTable[] = {
#include "app/utils/tire_load_index.inc"
  };
  // 150 - 60 + 1 = 91 rows. This catches a lost or extra row when compiling, but not two rows that
  // changed places.
  static_assert(std::size(kTable) == 91);
  if (!index || *index < 60 || *index > 150) return std::nullopt;
  return kTable[*index - 60].second;
}

// Keys are upper case, so callers must upper-case the symbol first. H sits between U and V by
// speed, not by alphabet.
std::optional<int> speedMph(const std::string& symbol) {
  static const std::map<std::string, int> kTable = {
      {"L", 75},  {"M", 81},  {"N", 87},  {"P", 93},  {"Q", 99},  {"R", 106}, {"S", 112},
      {"T", 118}, {"U", 124}, {"H", 130}, {"V", 149}, {"W", 168}, {"Y", 186}};
  const auto it = kTable.find(symbol);
  if (it == kTable.end()) return std::nullopt;
  return it->second;
}

std::optional<int> rangePly(const std::string& range) {
  static const std::map<std::string, int> kTable = {{"A", 2},  {"B", 4},  {"C", 6},  {"D", 8},
                                                    {"E", 10}, {"F", 12}, {"G", 14}, {"H", 16},
                                                    {"J", 18}, {"L", 20}, {"M", 22}, {"N", 24}};
  const auto it = kTable.find(range);
  if (it == kTable.end()) return std::nullopt;
  return it->second;
}

// Entries must be lower case, because nameCandidates compares them with the start of the
// lower-cased line. The declared count must match the list: a larger one would leave null pointers
// at the end, which that comparison would then measure.
constexpr std::array<const char*, 27> kNoise = {"warning",
                                                "all steel",
                                                "allsteel",
                                                "all-steel",
                                                "tubeless",
                                                "tube type",
                                                "radial",
                                                "made in china",
                                                "made in",
                                                "dot",
                                                "tread",
                                                "sidewall",
                                                "max load",
                                                "max press",
                                                "maximum load",
                                                "maximum pressure",
                                                "inflate",
                                                "mounting",
                                                "precautions",
                                                "stand back",
                                                "serious injury",
                                                "tyre",
                                                "tire",
                                                "psi",
                                                "kpa",
                                                "e4",
                                                "ece"};

std::optional<int> toInt(const std::optional<std::string>& digits) {
  // Nine digits at most keep the value below the int limit of 2,147,483,647, so stoi cannot throw
  // for overflow. The callers pass groups that hold digits only.
  if (!digits || digits->empty() || digits->size() > 9) return std::nullopt;
  return std::stoi(*digits);
}

// Rounds to the nearest pound: 850 kg x 2.20462 = 1873.93, so 1874.
std::optional<int> toPounds(std::optional<int> kilograms) {
  if (!kilograms) return std::nullopt;
  return static_cast<int>(std::lround(*kilograms * 2.20462));
}

// Splits at each single space, so neighbouring spaces yield empty words and empty text yields one
// empty word. The size of the result is a true word count only for text whose white space is
// already collapsed.
std::vector<std::string> splitAtBlanks(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find(' ', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::string titleCase(const std::string& text) {
  std::string out;
  for (const std::string& word : splitAtBlanks(text)) {
    if (word.empty()) continue;
    // Working by code point keeps a multi-byte first letter whole when it is upper-cased.
    const auto points = codePoints(word);
    std::string w = toUpperText(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) w += toLowerText(points[i]);
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Returns, in text order, the lines that could be a brand or model name. parse gives meaning to
// the first two only, so a line wrongly kept here pushes the real names out of place.
std::vector<std::string> nameCandidates(const std::string& text) {
  const TirePatterns& p = tirePatterns();
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    // Collapsing comes before the tests because both the length and the word count below rely on
    // single spaces.
    const std::string line = collapseWhiteSpace(
        std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at));
    // On the last line end is npos and this wraps to 0, but the loop breaks before the value is
    // used.
    at = end + 1;
    const std::size_t length = codePoints(line).size();
    // The length test stands first, so an overlong line is dropped without running the patterns on
    // it. Four words are allowed here, while parse accepts only three for a model.
    bool keep = length >= 2 && length <= 40 && !p.size.contains(line) && !p.ply.contains(line) &&
                !p.loadRange.contains(line) && !p.numbersOnly.contains(line) &&
                p.letter.contains(line) && splitAtBlanks(line).size() <= 4;
    if (keep) {
      const std::string low = toLowerText(line);
      keep = std::none_of(kNoise.begin(), kNoise.end(), [&](const char* n) {
        // Compares just the start of the line, so "Tubeless Radial" is dropped by "tubeless". A
        // line shorter than the entry simply compares unequal.
        return low.compare(0, std::char_traits<char>::length(n), n) == 0;
      });
    }
    if (keep) out.push_back(line);
    if (end == std::string::npos) break;
  }
  return out;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since that matches everywhere.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TireSpec TireSpec::parse(const std::optional<std::string>& text) {
  TireSpec tyre;
  if (!text || trimText(*text).empty()) return tyre;
  const TirePatterns& p = tirePatterns();
  const std::string cleaned = replaceAll(*text, "\u00a0", " ");
  // Matching on upper-cased text means the captured letters already have the form the table keys
  // use. The cleaned copy keeps its line breaks and serves for the names.
  const std::string upper = toUpperText(cleaned);

  std::string_view rest = upper;
  if (auto m = p.size.find(upper)) {
    tyre.serviceType = m->group(1);
    tyre.sectionWidth = toInt(m->group(2));
    tyre.aspectRatio = toInt(m->group(3));
    // A hyphen marks the same construction as D, so "235/85-16" is later shown as "235/85D16".
    tyre.construction = *m->group(4) == "-" ? "D" : *m->group(4);
    const std::string& rim = *m->group(5);
    double inches = 0;
    // from_chars: the process's locale may write decimals with a comma.
    if (std::from_chars(rim.data(), rim.data() + rim.size(), inches).ec == std::errc())
      tyre.rimDiameter = inches;
    // Skipping the size keeps its digits from being read as ratings: in "225/65 R 17 102H" the
    // dual pattern would otherwise take "225/65 R". Without a size the whole text is searched.
    rest = rest.substr(m->end);
  }

  // The dual form is distinctive enough to be accepted without the tables. "160/158Z" is therefore
  // stored and shown, though it yields no load in pounds and no speed.
  if (auto m = p.loadSpeed.find(rest)) {
    tyre.loadIndex = toInt(m->group(1));
    tyre.dualLoadIndex = toInt(m->group(2));
    tyre.speedRating = m->group(3);
  } else {
    // A lone number and letter is weak evidence, so both must be in the tables and the first such
    // pair wins. In "400 A 98 H", 400 lies above 150 and A is no speed symbol, so 98 H is taken.
    for (const auto& single : p.singleLoadSpeed.findAll(rest)) {
      const auto index = toInt(single.group(1));
      if (loadKilograms(index) && speedMph(*single.group(2))) {
        tyre.loadIndex = index;
        tyre.speedRating = single.group(2);
        break;
      }
    }
  }
  // Ply rating and load range are sought in the whole text, as they may be printed before the
  // size.
  if (auto m = p.ply.find(upper)) tyre.plyRating = toInt(m->group(1));
  if (auto m = p.loadRange.find(upper)) tyre.loadRange = m->group(1) ? m->group(1) : m->group(2);

  const auto names = nameCandidates(cleaned);
  if (!names.empty()) tyre.brand = titleCase(names[0]);
  // A second name of four words leaves the model unset; later candidates are not tried in its
  // place.
  if (names.size() >= 2 && splitAtBlanks(names[1]).size() <= 3) tyre.model = toUpperText(names[1]);
  return tyre;
}

// Construction is not part of a complete size, so a spec filled by hand without it is shown with
// R. A whole rim prints without decimals, 16 rather than 16.0.
std::optional<std::string> TireSpec::size() const {
  if (!hasCompleteSize()) return std::nullopt;
  char rim[32];
  if (*rimDiameter == std::floor(*rimDiameter)) {
    std::snprintf(rim, sizeof rim, "%.0f", *rimDiameter);
  } else {
    std::snprintf(rim, sizeof rim, "%.1f", *rimDiameter);
  }
  return serviceType.value_or("") + std::to_string(*sectionWidth) + "/" +
         std::to_string(*aspectRatio) + construction.value_or("R") + rim;
}

// Without a load index the result is none, even when a speed rating is known.
std::optional<std::string> TireSpec::loadSpeed() const {
  if (!loadIndex) return std::nullopt;
  std::string out = std::to_string(*loadIndex);
  if (dualLoadIndex) out += "/" + std::to_string(*dualLoadIndex);
  return out + speedRating.value_or("");
}

// A printed ply rating wins over the one derived from the load range: "10 PR LR G" gives 10, not
// 14.
std::optional<int> TireSpec::effectivePlyRating() const {
  if (plyRating) return plyRating;
  if (loadRange) return rangePly(toUpperText(*loadRange));
  return std::nullopt;
}

// None passes through both helpers, so an absent index and one outside the table look the same to
// the caller.
std::optional<int> TireSpec::maxLoadSingleLb() const {
  return toPounds(loadKilograms(loadIndex));
}
std::optional<int> TireSpec::maxLoadDualLb() const {
  return toPounds(loadKilograms(dualLoadIndex));
}

std::optional<int> TireSpec::maxSpeedMph() const {
  if (!speedRating) return std::nullopt;
  // The field is public and may hold lower case, which the table would not find.
  return speedMph(toUpperText(*speedRating));
}

std::optional<std::string> TireSpec::serviceTypeLabel() const {
  static const std::map<std::string, std::string> kLabels = {{"P", "Passenger"},
                                                             {"LT", "Light truck"},
                                                             {"ST", "Special trailer"},
                                                             {"T", "Temporary spare"},
                                                             {"C", "Commercial"}};
  if (!serviceType) return std::nullopt;
  const auto it = kLabels.find(toUpperText(*serviceType));
  if (it == kLabels.end()) return std::nullopt;
  return it->second;
}

// A ply rating derived from the load range is shown beside it, so "LOAD RANGE E" alone gives "10PR
// Load Range E".
std::string TireSpec::specSummary() const {
  std::vector<std::string> parts;
  if (auto s = size()) parts.push_back(*s);
  if (auto ls = loadSpeed()) parts.push_back(*ls);
  if (auto ply = effectivePlyRating()) parts.push_back(std::to_string(*ply) + "PR");
  if (loadRange) parts.push_back("Load Range " + toUpperText(*loadRange));
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}

std::string TireSpec::displayName() const {
  std::string out;
  for (const auto& part : {brand.value_or(""), model.value_or(""), specSummary()})
    if (!part.empty()) out += (out.empty() ? "" : " ") + part;
  return out;
}

std::vector<std::string> TireSpec::detailLines() const {
  std::vector<std::string> out;
  if (auto label = serviceTypeLabel()) out.push_back("Service type: " + *label);
  if (auto s = size()) out.push_back("Size: " + *s);
  if (auto single = maxLoadSingleLb()) {
    std::string line = "Max load: " + std::to_string(*single) + " lb single";
    // The dual load is only an addition to the single one; if the single load is unknown, this
    // line is left out altogether.
    if (auto dual = maxLoadDualLb()) line += " / " + std::to_string(*dual) + " lb dual";
    out.push_back(std::move(line));
  }
  if (auto mph = maxSpeedMph())
    out.push_back("Speed rating: " + toUpperText(*speedRating) + " (" + std::to_string(*mph) +
                  " mph)");
  if (auto ply = effectivePlyRating()) {
    std::string line = "Ply rating: " + std::to_string(*ply) + "PR";
    // The load range appears only with a ply rating, so range K adds nothing to these lines
    // although specSummary shows it.
    if (loadRange) line += " (Load Range " + toUpperText(*loadRange) + ")";
    out.push_back(std::move(line));
  }
  return out;
}

// Load index and speed rating count as present once read, even if the tables do not know them,
// whereas a load range without a ply rating still reports "ply rating". The dual index is not
// asked for, as many tyres have none.
std::vector<std::string> TireSpec::missingFields() const {
  std::vector<std::string> out;
  if (!brand) out.push_back("brand");
  if (!model) out.push_back("model");
  if (!hasCompleteSize()) out.push_back("size");
  if (!loadIndex) out.push_back("load index");
  if (!speedRating) out.push_back("speed rating");
  if (!effectivePlyRating()) out.push_back("ply rating");
  return out;
}

}  // namespace app
