/*
 * Turns the recognised text of a vehicle placard into typed values and a readable summary. parse()
 * first brings the text to one form, upper case with plain line ends, and all later searches and
 * offsets refer to that copy. Tyre sizes go to a position by the nearness of a keyword and then by
 * list order, pressures by order alone, and the weights by a pattern for each label. The summary
 * is built last from the filled fields, and it alone decides whether a result is useful and what
 * mergeIntoNotes() adds. The patterns and the service are shared single objects.
 */
#include "app/services/scanning/vehicle_tag_ocr_service.h"

#include <algorithm>
#include <vector>

#include "app/utils/icu_regex.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// Group 1 holds the wanted value in each labeled pattern. The bounded gaps, such as [^0-9]{0,24},
// keep a label from claiming a number far away and limit the work on long text.
struct TagPatterns {
  static constexpr IcuRegex::Options kUpper{.ignoreCase = true};
  // The match can include blanks inside the size or after it, so parse() strips them: "LT245/75
  // R16 E" becomes "LT245/75R16E".
  IcuRegex tireSize{"\\b(?:P|LT|T)?[0-9]{3}/[0-9]{2}\\s*R\\s*[0-9]{2}(?:\\s*[A-Z]{0,3})?\\b",
                    kUpper};
  IcuRegex psiOnly{"\\b([0-9]{2,3})\\s*PSI\\b", kUpper};
  // Wider than psiOnly: it needs no word boundary, so it also reads "35 PSIG". It matches other
  // units too, which parse() filters out.
  IcuRegex psi{"([0-9]{2,3})\\s*(?:PSI|LBS?/IN2|kPa)", kUpper};
  // In "SEATING CAPACITY TOTAL 5" the first wording fails, as no digit follows it, and TOTAL gives
  // the 5.
  IcuRegex seating{"(?:SEATING\\s*CAPACITY|TOTAL)\\s*[:=]?\\s*([0-9]{1,2})", kUpper};
  // The dot does not cross a line break, so the number must be on the same line, at most 60
  // characters on.
  IcuRegex weightLimit{
      "(?:NEVER\\s*EXCEED|SHOULD\\s*NEVER\\s*EXCEED).{0,60}?([0-9]{3,5})\\s*(?:LBS?|POUNDS)\\b",
      kUpper};
  // Group 2 is set only for a pair such as "6000/2722"; rating() picks between the two.
  IcuRegex gvwr{"GVWR[^0-9]{0,24}([0-9]{3,6})(?:\\s*/\\s*([0-9]{3,6}))?", kUpper};
  IcuRegex gcwr{"GCWR[^0-9]{0,24}([0-9]{3,6})(?:\\s*/\\s*([0-9]{3,6}))?", kUpper};
  IcuRegex maxTrailer{
      "(?:MAX(?:IMUM)?\\s+)?(?:TRAILER|TOW(?:ING)?)\\s+(?:WEIGHT|CAPACITY|RATING)[^0-9]{0,12}"
      "([0-9]{3,6})",
      kUpper};
  IcuRegex maxTongue{"MAX(?:IMUM)?\\s+TONGUE(?:\\s+WEIGHT)?[^0-9]{0,12}([0-9]{2,5})", kUpper};
  // Also matches inside "MAX TONGUE WEIGHT"; parse() skips those hits.
  IcuRegex tongue{"TONGUE(?:\\s+WEIGHT)?[^0-9]{0,12}([0-9]{2,5})", kUpper};
  IcuRegex curb{"(?:CURB|DRY|UNLOADED)\\s+WEIGHT[^0-9]{0,12}([0-9]{3,6})", kUpper};
  IcuRegex paint{"PAINT\\s*CODE\\s*[:=]?\\s*([A-Z0-9-]{2,12})", kUpper};
  // ARRI covers the French ARRIÈRE whether or not the accent was recognised.
  IcuRegex rear{"REAR|ARRI", kUpper};
  IcuRegex spare{"SPARE|DE SECOURS", kUpper};
};

// Built once on first use and never destroyed, so the patterns stay valid during shutdown.
const TagPatterns& tagPatterns() {
  static const TagPatterns* p = new TagPatterns();
  return *p;
}

std::optional<int> number(const std::optional<std::string>& digits) {
  // Nine digits are at most 999,999,999, which fits a 32-bit int, so stoi cannot overflow. The
  // argument must hold digits only, as the patterns' groups do.
  if (!digits || digits->empty() || digits->size() > 9) return std::nullopt;
  return std::stoi(*digits);
}

std::optional<int> firstNumber(const IcuRegex& pattern, std::string_view text) {
  const auto m = pattern.find(text);
  return m ? number(m->group(1)) : std::nullopt;
}

// The larger of "6000 / 2722" (pounds and kilograms, either way round).
std::optional<int> rating(const IcuRegex& pattern, std::string_view text) {
  const auto m = pattern.find(text);
  if (!m) return std::nullopt;
  const auto a = number(m->group(1)), b = number(m->group(2));
  // A weight is a larger number in pounds than in kilograms, so the maximum is the pounds value.
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

std::string withoutWhiteSpace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t space = whiteSpaceLengthAt(text, i);
    // The length is in bytes, so a white-space character of several bytes is skipped whole.
    if (space > 0) {
      i += space;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool isContinuation(char c) {
  // UTF-8 bytes after the first of a character have the form 10xxxxxx.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (not bytes) between two offsets of the text.
std::size_t distance(std::string_view text, std::size_t a, std::size_t b) {
  // The keyword may stand before or after the size.
  if (a > b) std::swap(a, b);
  std::size_t n = 0;
  for (std::size_t i = a; i < b; ++i)
    if (!isContinuation(text[i])) ++n;
  return n;
}

// The up to `count` characters that end at `end`.
std::string_view charactersBefore(std::string_view text, std::size_t end, std::size_t count) {
  std::size_t start = end;
  for (std::size_t n = 0; n < count && start > 0; ++n) {
    // Steps back one byte, then on to the character's first byte, so the view never starts inside
    // a character. The view points into text.
    --start;
    while (start > 0 && isContinuation(text[start])) --start;
  }
  return text.substr(start, end - start);
}

std::string psiText(const std::optional<int>& psi) {
  return psi ? " @ " + std::to_string(*psi) + " PSI" : "";
}

}  // namespace

bool VehicleTagOcrResult::hasUsefulData() const {
  // Pressures without a tyre size give no summary line, so "35 PSI 38 PSI" is not useful data.
  return !trimmedText(summary).empty();
}

VehicleTagOcrService& VehicleTagOcrService::instance() {
  static VehicleTagOcrService* service = new VehicleTagOcrService();
  return *service;
}

VehicleTagOcrResult VehicleTagOcrService::parse(std::string_view raw) const {
  VehicleTagOcrResult r;
  if (trimText(raw).empty()) return r;
  const TagPatterns& p = tagPatterns();
  std::string lf;
  lf.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Drops only the \r of a \r\n pair; a lone \r stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    lf += raw[i];
  }
  // The plain searches below for FRONT, PSI and MAX are case-sensitive and rely on this.
  const std::string text = toUpperText(lf);

  std::vector<std::string> sizes;
  for (const auto& m : p.tireSize.findAll(text)) {
    std::string size = withoutWhiteSpace(*m.group(0));
    // Keeps distinct sizes in order of appearance, which the fallbacks below depend on.
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  }
  const std::size_t frontAt = text.find("FRONT");
  const std::optional<std::size_t> front =
      frontAt == std::string::npos ? std::nullopt : std::optional<std::size_t>(frontAt);
  std::optional<std::size_t> rear, spare;
  if (auto m = p.rear.find(text)) rear = m->start;
  if (auto m = p.spare.find(text)) spare = m->start;

  auto near = [&](std::size_t at, const std::optional<std::size_t>& keyword) {
    // Within 79 characters, on either side.
    return keyword && distance(text, at, *keyword) < 80;
  };
  for (const std::string& size : sizes) {
    const std::size_t at = text.find(size);
    // A size printed with blanks inside does not occur in the text in its stripped form; it is
    // left to the list order below.
    if (at == std::string::npos) continue;
    // Each size fills at most one position. On a short placard every keyword can be near, so spare
    // is tried first, then rear, then front.
    if (!r.spareTireSize && near(at, spare)) {
      r.spareTireSize = size;
    } else if (!r.rearTireSize && near(at, rear)) {
      r.rearTireSize = size;
    } else if (!r.frontTireSize && near(at, front)) {
      r.frontTireSize = size;
    }
  }
  if (!r.frontTireSize && !sizes.empty()) r.frontTireSize = sizes[0];
  // Must follow the front fallback and precede the spare one, since each copies the position
  // before it when the list is too short. A single size thus fills all three.
  if (!r.rearTireSize) r.rearTireSize = sizes.size() >= 2 ? sizes[1] : r.frontTireSize;
  if (!r.spareTireSize) r.spareTireSize = sizes.size() >= 3 ? sizes[2] : r.rearTireSize;

  std::vector<int> pressures;
  auto addPressure = [&](const std::optional<int>& v) {
    if (v && std::find(pressures.begin(), pressures.end(), *v) == pressures.end())
      pressures.push_back(*v);
  };
  for (const auto& m : p.psiOnly.findAll(text)) addPressure(number(m.group(1)));
  // Leaves out kPa and LBS/IN2 readings: "240 KPA" matches the pattern but adds nothing.
  for (const auto& m : p.psi.findAll(text))
    if (m.group(0)->find("PSI") != std::string::npos) addPressure(number(m.group(1)));
  if (pressures.size() > 0) r.frontPsi = pressures[0];
  if (pressures.size() > 1) r.rearPsi = pressures[1];
  if (pressures.size() > 2) r.sparePsi = pressures[2];
  if (!r.rearPsi) r.rearPsi = r.frontPsi;
  // Rear is settled first: 35 and 38 give front 35, rear 38, spare 38.
  if (!r.sparePsi) r.sparePsi = r.rearPsi;

  r.seatingCapacity = firstNumber(p.seating, text);
  r.occupantCargoLimitLbs = firstNumber(p.weightLimit, text);
  r.gvwrLbs = rating(p.gvwr, text);
  r.gcwrLbs = rating(p.gcwr, text);
  r.maxTrailerLbs = firstNumber(p.maxTrailer, text);
  r.maxTongueLbs = firstNumber(p.maxTongue, text);
  for (const auto& m : p.tongue.findAll(text)) {
    // Looks back 16 characters for MAX, so "MAX TONGUE WEIGHT 600" is passed over and a later
    // "HITCH TONGUE WEIGHT 450" is taken.
    if (charactersBefore(text, m.start, 16).find("MAX") != std::string_view::npos) continue;
    if (auto v = number(m.group(1))) {
      r.tongueWeightLbs = v;
      break;
    }
  }
  r.curbWeightLbs = firstNumber(p.curb, text);
  if (auto m = p.paint.find(text)) r.paintCode = m->group(1);

  std::vector<std::string> lines;
  if (r.frontTireSize || r.rearTireSize) {
    std::vector<std::string> parts;
    if (r.frontTireSize) parts.push_back("Front " + *r.frontTireSize + psiText(r.frontPsi));
    if (r.rearTireSize) {
      // The rear is named only if its size or its pressure differs from the front.
      if (r.rearTireSize != r.frontTireSize) {
        parts.push_back("Rear " + *r.rearTireSize + psiText(r.rearPsi));
      } else if (r.rearPsi && r.rearPsi != r.frontPsi) {
        parts.push_back("Rear " + *r.rearTireSize + psiText(r.rearPsi));
      }
    }
    if (r.spareTireSize) parts.push_back("Spare " + *r.spareTireSize + psiText(r.sparePsi));
    lines.push_back("Tires: " + joinNonEmpty(parts, "; "));
  }
  auto add = [&](const char* label, const std::optional<int>& value, const char* unit) {
    if (value) lines.push_back(label + std::to_string(*value) + unit);
  };
  add("Seating capacity: ", r.seatingCapacity, "");
  add("Occupant/cargo limit: ", r.occupantCargoLimitLbs, " lbs");
  add("GVWR: ", r.gvwrLbs, " lbs");
  add("GCWR: ", r.gcwrLbs, " lbs");
  add("Max trailer: ", r.maxTrailerLbs, " lbs");
  add("Max tongue: ", r.maxTongueLbs, " lbs");
  add("Tongue weight: ", r.tongueWeightLbs, " lbs");
  add("Curb weight: ", r.curbWeightLbs, " lbs");
  if (r.paintCode) lines.push_back("Paint code: " + *r.paintCode);
  // Without any line the summary stays unset, not an empty string.
  if (!lines.empty()) r.summary = joinNonEmpty(lines, "\n");
  return r;
}

std::string VehicleTagOcrService::mergeIntoNotes(const std::string& notes,
                                                 const VehicleTagOcrResult& result) {
  const std::string summary = trimmedText(result.summary);
  const std::string current = trimmedText(notes);
  if (summary.empty()) return current;
  if (current.empty()) return "Spec tag:\n" + summary;
  // Makes merging repeatable: a summary already in the notes is not added again.
  if (current.find(summary) != std::string::npos) return current;
  return current + "\n\nSpec tag:\n" + summary;
}

}  // namespace app
