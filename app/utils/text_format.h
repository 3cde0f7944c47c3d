// Display rules for client names, contact lines and phone numbers, title casing of typed names and
// the client picker's search test. Pure functions; none of them fails.
#pragma once

#include <optional>
#include <string>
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

// The text with ASCII white space trimmed at both ends; empty for none.
std::string trimmedText(const OptText& text);
// The non-empty parts joined by sep.
std::string joinNonEmpty(const std::vector<std::string>& parts, const std::string& sep);

}  // namespace app
