// Display rules for client names, contact lines and phone numbers, title casing of typed names and
// the client picker's search test. Pure functions; none of them fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using OptText = std::optional<std::string>;

bool isBlankDisplayValue(const OptText& value);
std::string clientPersonName(const OptText& firstName, const OptText& lastName);
std::string clientListLabel(const OptText& companyName, const OptText& firstName,
                            const OptText& lastName,
                            const std::string& fallback = "Unnamed client");
OptText clientContactLine(const OptText& email, const OptText& phone);
std::string titleCaseWords(const OptText& text);
OptText titleCaseOrNull(const OptText& text);
std::string phoneDigitsOnly(const OptText& text);
std::string formatPhoneUs(const OptText& text);

// The fields of a client that the picker searches, and the typed query.
struct ClientBookQuery {
  OptText city;
  OptText clientId;
  OptText companyName;
  OptText email;
  OptText firstName;
  OptText lastName;
  OptText notes;
  OptText phone;
  OptText query;
  OptText state;
  OptText street;
  OptText unit;
  OptText zip;
};
bool clientMatchesBookQuery(const ClientBookQuery& q);

// The same test split for searching many clients as the user types: each client's searched text
// (lower case) and phone digits are made once, each query once per keystroke.
struct ClientBookEntry {
  std::string text;
  std::string phoneDigits;
};
ClientBookEntry clientBookEntry(const ClientBookQuery& fields);  // `query` is not read
// One field of that text: added after a blank unless it is a blank display value.
void appendClientBookField(std::string& text, std::string_view field);
struct ClientBookNeedle {
  std::string text;    // trimmed, lower case; empty matches everyone
  std::string digits;  // its digits, used only when there are three or more
};
ClientBookNeedle clientBookNeedle(const OptText& query);
// `text` and `phoneDigits` as a ClientBookEntry holds them (or views of them).
bool clientBookEntryMatches(std::string_view text, std::string_view phoneDigits,
                            const ClientBookNeedle& needle);

// The text with ASCII white space trimmed at both ends; empty for none.
std::string trimmedText(const OptText& text);
// The non-empty parts joined by sep.
std::string joinNonEmpty(const std::vector<std::string>& parts, const std::string& sep);
// The words between runs of ASCII white space.
std::vector<std::string> splitWords(std::string_view text);
// Each run of one or more bytes that keep() refuses made one `with`; the kept bytes stay as they are.
std::string replaceRuns(std::string_view text, bool (*keep)(char), char with = '_');
// As a URI component: letters, digits and -_.!~*'() stay, every other byte is %XX.
std::string encodeUriComponent(std::string_view text);

}  // namespace app
