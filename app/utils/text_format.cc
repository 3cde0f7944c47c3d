/*
 * Turns optional client fields into display text and tests clients against a search query.
 * Missing, blank and "null" values count as absent, and the name, label and contact functions rest
 * on that rule. For the search, a client's fields are joined into one lower-case text plus its
 * phone digits, the query is folded the same way, and matching is then a substring test. The rest
 * are small helpers for trimming, splitting, joining and escaping text.
 */
#include "app/utils/text_format.h"

#include <iterator>
#include <vector>

#include "app/utils/client_book.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

std::string trimmedOrEmpty(const OptText& value) {
  return isBlankDisplayValue(value) ? std::string() : trimText(*value);
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string titleCaseWord(const std::string& word) {
  if (word.empty()) return word;
  auto cps = codePoints(word);
  // A word of two to four code points already in capitals is kept, so "HVAC" stays while "ABCDE"
  // becomes "Abcde".
  if (cps.size() >= 2 && cps.size() <= 4 && toUpperText(word) == word) return word;
  std::string rest;
  for (std::size_t i = 1; i < cps.size(); ++i) rest += cps[i];
  return toUpperText(cps[0]) + toLowerText(rest);
}

// "null" in any letter case; only those four ASCII letters lower-case to it.
bool isNullWord(std::string_view t) {
  if (t.size() != 4) return false;
  // Setting bit 0x20 lower-cases an ASCII letter: 'N' is 0x4E and becomes 0x6E, 'n'.
  for (std::size_t i = 0; i < 4; ++i)
    if ((t[i] | 0x20) != "null"[i]) return false;
  return true;
}

}  // namespace

bool isBlankDisplayValue(const OptText& value) {
  if (!value) return true;
  std::string t = trimText(*value);
  return t.empty() || toLowerText(t) == "null";
}

std::string clientPersonName(const OptText& firstName, const OptText& lastName) {
  std::string first = trimmedOrEmpty(firstName);
  std::string last = trimmedOrEmpty(lastName);
  // The trim drops the joining blank when either name is absent.
  return trimText(first + " " + last);
}

std::string clientListLabel(const OptText& companyName, const OptText& firstName,
                            const OptText& lastName, const std::string& fallback) {
  std::string person = clientPersonName(firstName, lastName);
  std::string company = trimmedOrEmpty(companyName);
  if (!person.empty() && !company.empty()) return person + ": " + company;
  if (!person.empty()) return person;
  if (!company.empty()) return company;
  return fallback;
}

OptText clientContactLine(const OptText& email, const OptText& phone) {
  if (!isBlankDisplayValue(phone)) return trimText(*phone);
  if (!isBlankDisplayValue(email)) return trimText(*email);
  return std::nullopt;
}

std::string titleCaseWords(const OptText& text) {
  if (!text) return "";
  std::string folded = collapseWhiteSpace(*text);
  if (folded.empty()) return "";
  // Sizes are in bytes here; the letter checks confine this to one or two ASCII letters, which are
  // capitalized whole: "ny" gives "NY".
  if (folded.size() <= 2 && isAsciiLetter(folded[0]) &&
      (folded.size() == 1 || isAsciiLetter(folded[1]))) {
    return toUpperText(folded);
  }
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t sp = folded.find(' ', start);
    std::string word = folded.substr(start, sp == std::string::npos ? sp : sp - start);
    if (!out.empty() || start > 0) out += ' ';
    out += titleCaseWord(word);
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  return out;
}

OptText titleCaseOrNull(const OptText& text) {
  std::string t = titleCaseWords(text);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string phoneDigitsOnly(const OptText& text) {
  std::string out;
  if (!text) return out;
  // Bytes of multi-byte UTF-8 characters are all above 0x7F, so digits of other scripts are
  // skipped.
  for (char c : *text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::string formatPhoneUs(const OptText& text) {
  if (isBlankDisplayValue(text)) return "";
  std::string digits = phoneDigitsOnly(text);
  if (digits.empty()) return "";
  std::string lead = trimText(*text);
  bool startsWithOne = digits[0] == '1';
  // A leading 1 is a country code only with more than ten digits or a leading plus: "1555" gives
  // "(155) 5", while "+1555" gives "+1 (555".
  bool countryCode = (startsWithOne && digits.size() > 10) ||
                     (!lead.empty() && lead[0] == '+' && startsWithOne) ||
                     (digits.size() == 11 && startsWithOne);
  // Must come before the cut to ten, or "15551234567" would lose its last digit along with the 1.
  if (countryCode) digits.erase(0, 1);
  if (digits.size() > 10) digits.resize(10);
  std::string out = countryCode ? "+1 " : "";
  // The closing parenthesis appears from the fourth digit and the hyphen from the seventh, so a
  // partly typed number formats too.
  if (digits.size() > 3) {
    out += "(" + digits.substr(0, 3) + ")";
    if (digits.size() > 6) {
      out += " " + digits.substr(3, 3) + "-" + digits.substr(6);
    } else {
      out += " " + digits.substr(3);
    }
  } else {
    out += "(" + digits;
  }
  return out;
}

bool clientMatchesBookQuery(const ClientBookQuery& c) {
  const ClientBookEntry entry = clientBookEntry(c);
  return clientBookEntryMatches(entry.text, entry.phoneDigits, clientBookNeedle(c.query));
}

ClientBookEntry clientBookEntry(const ClientBookQuery& c) {
  ClientBookFields fields;
  const OptText* inOrder[] = {&c.companyName, &c.firstName, &c.lastName, &c.street,
                              &c.unit,        &c.city,      &c.state,    &c.zip,
                              &c.phone,       &c.email,     &c.notes,    &c.clientId};
  // Compares only the counts; the order must be kept in step with kClientBookColumns by hand,
  // since fields are set by position.
  static_assert(std::size(inOrder) == kClientBookColumns.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (*inOrder[i]) fields[i] = **inOrder[i];
  return clientBookEntry(fields);
}

ClientBookEntry clientBookEntry(const ClientBookFields& fields) {
  // Index of the phone column, whose digits are also kept apart from the text; the assert stops
  // the build if the column moves.
  static constexpr std::size_t kPhone = 8;
  static_assert(kClientBookColumns[kPhone] == "phone");
  std::string hay;
  for (const auto& field : fields)
    if (field) appendClientBookField(hay, *field);
  return {toLowerText(hay), fields[kPhone] ? phoneDigitsOnly(std::string(*fields[kPhone])) : ""};
}

void appendClientBookField(std::string& text, std::string_view field) {
  // isBlankDisplayValue with one trim, and none when the field's ends need none: this runs for
  // every client of a search.
  auto plain = [](unsigned char c) { return c > ' ' && c < 0x80; };
  // Declared outside the condition because t may view it until the append.
  std::string trimmed;
  std::string_view t = field;
  if (t.empty() || !plain(t.front()) || !plain(t.back())) t = trimmed = trimText(field);
  if (t.empty() || isNullWord(t)) return;
  // The blank lets a query span neighbouring fields, such as "josé núñez" over first and last
  // name.
  if (!text.empty()) text += ' ';
  text += t;
}

ClientBookNeedle clientBookNeedle(const OptText& query) {
  std::string q = query ? toLowerText(trimText(*query)) : "";
  // Taken before q is moved from in the return.
  std::string digits = phoneDigitsOnly(q);
  return {std::move(q), std::move(digits)};
}

bool clientBookEntryMatches(std::string_view text, std::string_view phoneDigits,
                            const ClientBookNeedle& needle) {
  if (needle.text.empty()) return true;
  if (text.find(needle.text) != std::string_view::npos) return true;
  // The digits let "(555) 123" find 555.123.4567 through 555123; fewer than three are not tried,
  // so "51" fails here.
  return needle.digits.size() >= 3 && phoneDigits.find(needle.digits) != std::string_view::npos;
}

std::string trimmedText(const OptText& text) {
  if (!text) return "";
  const auto b = text->find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  return text->substr(b, text->find_last_not_of(" \t\r\n\f\v") - b + 1);
}

std::string replaceRuns(std::string_view text, bool (*keep)(char), char with) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (const char c : text) {
    if (keep(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += with;
      inRun = true;
    }
  }
  return out;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is cleared before reuse.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string joinNonEmpty(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    // Testing out rather than the position avoids a leading separator when the first parts are
    // empty.
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

std::string encodeUriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // unsigned char keeps c >> 4 within 0 to 15 for bytes of 0x80 and up: "é" is C3 A9 and gives
  // "%C3%A9".
  for (unsigned char c : text) {
    const bool kept =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (kept) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace app
