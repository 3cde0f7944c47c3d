/*
 * Turns client names, job words and dates into the folder, album and file names of job photos, and
 * reads photo numbers back out of file names. Folder, album and file names are all built from
 * cleaned parts, the client name by a looser rule than the job and task words. Writing and reading
 * mirror each other: fileName produces the exact shape that sequenceOf accepts, so a change to the
 * separator, digit count or extension handling must be made in both. No state is kept between
 * calls.
 */
#include "app/utils/job_photo_path.h"

#include <cstdio>

#include "app/utils/unicode_text.h"

namespace app {

namespace {

// Plain ranges keep the result independent of the locale, and bytes above 127 simply fail the
// test.
bool isAsciiWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Runs of "_" become one.
std::string squeezeUnderscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only repeats are dropped, so a single "_" at either end survives.
    if (c == '_' && !out.empty() && out.back() == '_') continue;
    out.push_back(c);
  }
  return out;
}

bool isBlank(std::string_view text) {
  return trimText(text).empty();
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string JobPhotoPath::sanitizeFolderName(std::string_view name) {
  std::string replaced(name);
  for (char& c : replaced) {
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*':
        c = ' ';
        break;
      default:
        break;
    }
  }
  // Replaced characters leave blanks behind, so collapsing must come after the replacement: "/../"
  // becomes " .. " and then "..", which the dots check below can catch.
  const std::string collapsed = collapseWhiteSpace(replaced);
  // Only dots would be read as "this folder" or "the one above" in a OneDrive path.
  if (collapsed.find_first_not_of('.') == std::string::npos) return std::string(kUnknownClient);
  // Counted in characters, so a cut never splits one.
  const auto points = codePoints(collapsed);
  // The limit is 80 code points, not bytes: 79 letters and one two-byte letter make 81 bytes and
  // are kept whole.
  if (points.size() <= kMaxClientFolderChars) return collapsed;
  std::string cut;
  for (std::size_t i = 0; i < kMaxClientFolderChars; ++i) cut += points[i];
  return cut;
}

std::string JobPhotoPath::sanitizeFileSegment(std::string_view word) {
  std::string kept;
  for (const std::string& point : codePoints(word)) {
    // A code point of several bytes is never a word character, so an accented letter turns into a
    // blank. "O'Brien's deck" becomes "O Brien s deck" here and "O_Brien_s_deck" at the end.
    if (point.size() == 1 && isAsciiWordChar(point[0])) {
      kept += point;
    } else if (trimText(point).empty()) {
      kept += point;  // white space stays, to become "_" below
    } else {
      kept += ' ';
    }
  }
  const std::string collapsed = collapseWhiteSpace(kept);
  std::string out;
  out.reserve(collapsed.size());
  for (char c : collapsed) out.push_back(c == ' ' ? '_' : c);
  // Reached for blank input and also for text such as "!!!" where nothing was kept.
  if (out.empty()) return std::string(kFallbackWord);
  if (out.size() > kMaxFileSegmentChars) out.resize(kMaxFileSegmentChars);  // ASCII only now
  return out;
}

std::string JobPhotoPath::dateFolder(const base::DateTime& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
  return text;
}

std::string JobPhotoPath::jobFolderName(std::string_view first, std::string_view second,
                                        const base::DateTime& date) {
  const std::string a = sanitizeFileSegment(first);
  const std::string b = sanitizeFileSegment(second);
  std::string joined = a;
  // Words that differ only in case are written once: "Deck" and "deck" give "Deck_2024-03-05". The
  // comparison uses the cleaned forms, so two empty words are both "photo" and also merge.
  if (toLowerText(a) != toLowerText(b)) joined += "_" + b;
  joined += "_" + dateFolder(date);
  // A cleaned word may itself begin or end with "_", so joining can double it: "Roof_" and the
  // date would otherwise give "Roof__2024-03-05".
  return squeezeUnderscores(joined);
}

std::vector<std::string> JobPhotoPath::segments(std::string_view client, std::string_view first,
                                                std::string_view second,
                                                const base::DateTime& date) {
  // folderPath reads these by position, so their order and count must stay. "/" is removed from
  // the client and job parts, which keeps the path at three levels.
  return {std::string(kRoot), sanitizeFolderName(client), jobFolderName(first, second, date)};
}

std::string JobPhotoPath::folderPath(std::string_view client, std::string_view first,
                                     std::string_view second, const base::DateTime& date) {
  const auto parts = segments(client, first, second, date);
  return parts[0] + "/" + parts[1] + "/" + parts[2];
}

std::string JobPhotoPath::albumName(std::string_view client, std::string_view first,
                                    std::string_view second, const base::DateTime& date) {
  return std::string(kRoot) + " - " + sanitizeFolderName(client) + " - " +
         jobFolderName(first, second, date);
}

std::string JobPhotoPath::fileNamePrefix(std::string_view jobTitle,
                                         const std::optional<std::string>& taskTitle) {
  std::vector<std::string> parts;
  // A blank title is left out instead of being cleaned, because cleaning would turn it into
  // "photo" and put that word before a real task title.
  if (!isBlank(jobTitle)) parts.push_back(sanitizeFileSegment(jobTitle));
  if (taskTitle && !isBlank(*taskTitle)) parts.push_back(sanitizeFileSegment(*taskTitle));
  if (parts.empty()) return std::string(kFallbackWord);
  std::string joined = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) joined += "_" + parts[i];
  return squeezeUnderscores(joined);
}

std::string JobPhotoPath::fileName(std::string_view extension, std::string_view jobTitle,
                                   long long sequence,
                                   const std::optional<std::string>& taskTitle) {
  // The upper bound keeps the number within the four digits that sequenceOf accepts: 20000 is
  // written as 9999.
  const long long clamped = sequence < 1 ? 1 : (sequence > kMaxSequence ? kMaxSequence : sequence);
  char number[16];
  std::snprintf(number, sizeof number, "%02lld", clamped);
  std::string ext;
  // All dots go, not only a leading one, since sequenceOf rejects a name with a second dot after
  // its number: "t.a.r" becomes "tar".
  for (char c : extension)
    if (c != '.') ext.push_back(c);
  ext = toLowerText(ext);
  if (ext.empty()) ext = kDefaultExtension;
  return fileNamePrefix(jobTitle, taskTitle) + "_" + number + "." + ext;
}

int JobPhotoPath::sequenceOf(std::string_view name, std::string_view lowerPrefix) {
  // Prefixes are ASCII words, so comparing in ASCII lower case matches them without case; a
  // non-ASCII byte compares as itself.
  if (name.size() < lowerPrefix.size() + 4) return 0;  // "_NN." and one more
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
    if (asciiLower(name[i]) != lowerPrefix[i]) return 0;
  std::size_t at = lowerPrefix.size();
  if (name[at] != '_') return 0;
  ++at;
  const std::size_t digitsStart = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  const std::size_t digits = at - digitsStart;
  // With prefix "Roof", the name "Roof_Tear_off_05.jpg" stops here with no digits, so a longer
  // prefix is not counted under a shorter one. Four digits at most also keep the value far from
  // overflow.
  if (digits < 2 || digits > 4) return 0;
  if (at >= name.size() || name[at] != '.') return 0;
  ++at;
  if (at >= name.size()) return 0;  // the extension holds one character at least
  if (name.find('.', at) != std::string_view::npos) return 0;
  int value = 0;
  for (std::size_t i = digitsStart; i < digitsStart + digits; ++i)
    value = value * 10 + (name[i] - '0');
  return value;
}

int JobPhotoPath::highestSequence(const std::vector<std::string>& names, std::string_view prefix) {
  // sequenceOf lowers only the name, so the prefix must arrive already in lower case.
  std::string lowerPrefix(prefix);
  for (char& c : lowerPrefix) c = asciiLower(c);
  int highest = 0;
  for (const std::string& name : names) {
    const int n = sequenceOf(trimText(name), lowerPrefix);
    if (n > highest) highest = n;
  }
  return highest;
}

}  // namespace app
