/*
 * Finds a 17-character VIN in free text by trying stricter readings before looser ones, and
 * decodes it through an HTTP request. The text functions are static and keep no state; the single
 * service instance holds just the decoder's base URL. decode runs its input through extractVin and
 * validateVin before it sends anything, then builds its result from the first object in the
 * answer. Bad input and useless answers end in two different exception types, so a caller can tell
 * them apart.
 */
#include "app/services/clients/vin_decode_service.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "base/json.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

constexpr const char* kPublicDecoder = "https://vpic.nhtsa.dot.gov";

// Accepts either case. I, O and Q are not allowed in a VIN because they are easily mistaken for 1
// and 0.
bool isVinChar(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::isdigit(static_cast<unsigned char>(c)) ||
         (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q');
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool hasValidCharset(std::string_view text) {
  if (text.size() != 17) return false;
  for (char c : text)
    if (!isVinChar(c)) return false;
  return true;
}

// L is a legal VIN character, yet it becomes 1 here as well. The result is therefore a guess, and
// extractVin accepts it whole only after the uncorrected text has failed.
std::string ocrCorrected(std::string_view text) {
  std::string out = upper(text);
  for (char& c : out) {
    if (c == 'O' || c == 'Q')
      c = '0';
    else if (c == 'I' || c == 'L')
      c = '1';
  }
  return out;
}

// Runs of exactly 17 VIN characters not inside a longer run.
void boundedRuns(std::string_view text, std::vector<std::string>& out) {
  // i jumps to the end of each run, so a run of 18 characters adds nothing here; the sliding
  // windows in extractVin deal with such text.
  size_t i = 0;
  while (i < text.size()) {
    if (!isVinChar(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && isVinChar(text[j])) ++j;
    if (j - i == 17) out.emplace_back(text.substr(i, 17));
    i = j;
  }
}

bool startsWithDigit(const std::string& s) {
  return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0]));
}

// Picks in this order: the only candidate with a right check digit, then the first one starting
// with a digit, then the first one. The last two steps look among the passing candidates if there
// are several, or among all valid ones if none passes, so a wrong check digit alone does not rule
// out a VIN.
std::optional<std::string> bestCandidate(const std::vector<std::string>& candidates) {
  std::vector<std::string> kept;
  for (const auto& c : candidates) {
    std::string u = upper(c);
    if (!hasValidCharset(u)) continue;
    // The same VIN often arrives from several readings of one text. Counted twice, it would defeat
    // the test for a single passing candidate.
    if (std::find(kept.begin(), kept.end(), u) == kept.end()) kept.push_back(std::move(u));
  }
  if (kept.empty()) return std::nullopt;
  std::vector<std::string> passing;
  for (const auto& k : kept)
    if (VinDecodeService::passesCheckDigit(k)) passing.push_back(k);
  const auto& pool = passing.empty() ? kept : passing;
  if (passing.size() == 1) return passing.front();
  for (const auto& p : pool)
    if (startsWithDigit(p)) return p;
  return pool.front();
}

// Takes numbers as well as text, so 2003 and "2003" both give "2003". Null, arrays, objects and
// blank text give none.
std::optional<std::string> blankToNull(const base::Json& value) {
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_number_integer())
    text = std::to_string(value.get<std::int64_t>());
  else if (value.is_number())
    text = value.dump();
  else if (value.is_boolean())
    text = value.get<bool>() ? "true" : "false";
  else
    return std::nullopt;
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  const auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::optional<std::string> titleCase(std::optional<std::string> text) {
  if (!text || text->empty()) return text;
  std::string out;
  bool startOfWord = true;
  bool pendingSpace = false;
  for (char c : *text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      startOfWord = true;
      // The space is written only when another word follows, so "  LAND   ROVER " becomes "Land
      // Rover" with nothing left at either end.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    const auto u = static_cast<unsigned char>(c);
    out += static_cast<char>(startOfWord ? std::toupper(u) : std::tolower(u));
    startOfWord = false;
  }
  return out;
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters. Counting them as word bytes keeps
// "VIN" next to an accented letter from passing as a separate word.
bool isWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Upper-cased text: holds VIN as a word of its own, VEHICLE ID (spaces or none between) or
// IDENTIFICATION.
bool isVinLabelLine(std::string_view line) {
  // "VIN: 123" and "VIN#" match, while "VINYL" and "VIN_NO" do not. The search goes on after a
  // failed hit, since a real label may follow later in the line.
  for (size_t at = line.find("VIN"); at != std::string_view::npos; at = line.find("VIN", at + 1)) {
    const bool before = at == 0 || !isWordByte(line[at - 1]);
    const bool after = at + 3 >= line.size() || !isWordByte(line[at + 3]);
    if (before && after) return true;
  }
  for (size_t at = line.find("VEHICLE"); at != std::string_view::npos;
       at = line.find("VEHICLE", at + 1)) {
    size_t i = at + 7;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // i may equal the line's length here; substr then gives an empty view instead of throwing.
    if (line.substr(i, 2) == "ID") return true;
  }
  return line.find("IDENTIFICATION") != std::string_view::npos;
}

std::string_view trimmedView(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\f\v\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\f\v\r\n");
  return s.substr(b, e - b + 1);
}

const base::Json& member(const base::Json& obj, const char* key) {
  // The shared null gives a missing key something to refer to, so callers handle absent and null
  // members alike.
  static const base::Json null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

}  // namespace

// A trim or body class alone does not identify a vehicle; decode treats such an answer as a
// failure.
bool VinDecodeResult::hasIdentity() const {
  return modelYear.has_value() || (make && !make->empty()) || (model && !model->empty());
}

VinDecodeService& VinDecodeService::instance() {
  static VinDecodeService* service = new VinDecodeService();
  return *service;
}

VinDecodeService::VinDecodeService() {
  // A variable that is set but empty counts as unset.
  const char* url = std::getenv("BALTRUNE_VPIC_URL");
  baseUrl_ = url && *url ? url : kPublicDecoder;
}

// Drops everything except ASCII letters and digits, so "1hg-cm 8" becomes "1HGCM8". Neither the
// length nor I, O and Q are checked here.
std::optional<std::string> VinDecodeService::normalizeVin(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) out += static_cast<char>(std::toupper(u));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool VinDecodeService::passesCheckDigit(std::string_view vin) {
  // Besides refusing bad input, this keeps the index into kLetters between 0 and 25.
  if (!hasValidCharset(vin)) return false;
  static constexpr int kWeights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
  // A..Z; I, O and Q never reach here.
  static constexpr int kLetters[26] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4,
                                       5, 0, 7, 0, 9, 2, 3, 4, 5, 6, 7, 8, 9};
  // Each character's value is multiplied by the weight of its position; the ninth has weight 0
  // because it is the check digit itself. For seventeen 1s the sum is 89, and 89 % 11 is 1, which
  // matches the ninth character. A remainder of 10 is written as X.
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(vin[i])));
    const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : kLetters[c - 'A'];
    sum += value * kWeights[i];
  }
  const int check = sum % 11;
  const char expected = check == 10 ? 'X' : static_cast<char>('0' + check);
  return std::toupper(static_cast<unsigned char>(vin[8])) == expected;
}

std::optional<std::string> VinDecodeService::extractVin(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) return std::nullopt;
  const auto normalized = normalizeVin(text);
  if (!normalized) return std::nullopt;
  if (hasValidCharset(*normalized)) return normalized;
  const std::string corrected = normalizeVin(ocrCorrected(text)).value_or("");
  if (hasValidCharset(corrected)) return corrected;

  std::vector<std::string> candidates;
  // The raw text keeps its separators, which matters for "VIN " followed by a VIN: once the space
  // is dropped, the N joins the VIN into a run of 18. The normalized text in turn joins a VIN that
  // was split by spaces or dashes.
  boundedRuns(upper(text), candidates);
  boundedRuns(*normalized, candidates);
  boundedRuns(corrected, candidates);
  if (auto best = bestCandidate(candidates)) return best;

  // Last resort: every 17-character window of the joined text is tried, so 20 characters give 4
  // windows. The uncorrected text comes first, and the corrected one is used only if no window of
  // the former is valid.
  for (const std::string* source : {&*normalized, &corrected}) {
    if (source->size() <= 17) continue;
    std::vector<std::string> windows;
    for (size_t i = 0; i + 17 <= source->size(); ++i) windows.push_back(source->substr(i, 17));
    if (auto best = bestCandidate(windows)) return best;
  }
  return std::nullopt;
}

std::optional<std::string> VinDecodeService::extractVinFromOcr(std::string_view text) {
  if (trimmedView(text).empty()) return std::nullopt;
  const std::string page = upper(text);
  std::string_view rest = page;
  // rest and line are views into page, which must outlive them. A CR LF pair gives an extra empty
  // line, which is skipped.
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\r\n");
    const std::string_view line = trimmedView(rest.substr(0, end));
    if (!line.empty() && isVinLabelLine(line))
      if (auto vin = extractVin(line)) return vin;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Reached when no labelled line holds a VIN, for instance when the label stands above the
  // number.
  return extractVin(page);
}

std::optional<std::string> VinDecodeService::validateVin(std::string_view text) {
  // Extraction comes first, so a VIN surrounded by other words is accepted. If none is found, the
  // length in the message counts letters and digits only: "1HG-CM" gives 5. A wrong check digit is
  // not reported.
  auto vin = extractVin(text);
  if (!vin) vin = normalizeVin(text);
  if (!vin || vin->empty()) return "Enter a VIN.";
  if (vin->size() != 17)
    return "VIN should be 17 characters (got " + std::to_string(vin->size()) + ").";
  if (!hasValidCharset(*vin)) return "VIN cannot contain I, O, or Q.";
  return std::nullopt;
}

base::Future<VinDecodeResult> VinDecodeService::decode(std::string text) {
  auto vin = extractVin(text);
  if (!vin) vin = normalizeVin(text);
  if (!vin || vin->empty()) throw VinArgumentError("VIN is required");
  if (auto problem = validateVin(*vin)) throw VinArgumentError(*problem);

  // One client per decode: a decode still waiting when the service goes is never left dangling.
  auto client = std::make_shared<http::HttpClient>();
  const std::string url =
      baseUrl_ + "/api/vehicles/DecodeVinValues/" + http::encodeComponent(*vin) + "?format=json";
  const http::Response res = co_await client->get(url, {}, std::chrono::seconds(kTimeLimitSeconds));
  if (!res.ok()) throw VinLookupError("VIN lookup failed (" + std::to_string(res.status) + ").");

  const auto body = base::json::tryParseLimited(res.text());
  if (!body || !body->is_object()) throw VinLookupError("Unexpected VIN lookup response.");
  const base::Json& results = member(*body, "Results");
  if (!results.is_array() || results.empty() || !results.front().is_object())
    throw VinLookupError("No VIN decode results.");
  const base::Json& first = results.front();

  VinDecodeResult result{.vin = *vin};
  if (auto year = blankToNull(member(first, "ModelYear"))) {
    char* end = nullptr;
    // The whole text must be a number: "2003" sets the year, while "2003a" leaves it unset without
    // failing the decode.
    const long y = std::strtol(year->c_str(), &end, 10);
    if (end && *end == '\0') result.modelYear = static_cast<int>(y);
  }
  result.make = titleCase(blankToNull(member(first, "Make")));
  result.model = blankToNull(member(first, "Model"));
  result.trim = blankToNull(member(first, "Trim"));
  if (!result.trim) result.trim = blankToNull(member(first, "Series"));
  result.bodyClass = blankToNull(member(first, "BodyClass"));
  result.errorText = blankToNull(member(first, "ErrorText"));
  const std::string code = blankToNull(member(first, "ErrorCode")).value_or("");

  // A known year, make or model outweighs any error code; the code matters only for choosing the
  // message when there is no identity. "0" and codes starting with "0," get the general message,
  // others the decoder's own text if it gave one.
  if (result.hasIdentity()) co_return result;
  if (!code.empty() && code != "0" && code.rfind("0,", 0) != 0)
    throw VinLookupError(
        result.errorText.value_or("Could not decode that VIN. Enter details manually."));
  throw VinLookupError("Could not decode that VIN. Enter year, make, and model manually.");
}

}  // namespace app
