#include "app/clients/client_search_index.h"

#include <string_view>

namespace app {

ClientBookEntry clientSearchEntry(const GetClientsRow& row) {
  return clientBookEntry({.city = row.city(),
                          .clientId = row.clientId(),
                          .companyName = row.companyName(),
                          .email = row.email(),
                          .firstName = row.firstName(),
                          .lastName = row.lastName(),
                          .notes = row.notes(),
                          .phone = row.phone(),
                          .state = row.state(),
                          .street = row.street(),
                          .unit = row.unit(),
                          .zip = row.zip()});
}

void ClientSearchIndex::add(const GetClientsRow& row) {
  const ClientBookEntry entry = clientSearchEntry(row);
  text_ += entry.text;
  digits_ += entry.phoneDigits;
  ends_.push_back({text_.size(), digits_.size()});
}

std::vector<std::size_t> ClientSearchIndex::filter(const std::string& query) const {
  const ClientBookNeedle needle = clientBookNeedle(query);
  const std::string_view text(text_), digits(digits_);
  std::vector<std::size_t> found;
  End from;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const End to = ends_[i];
    if (clientBookEntryMatches(text.substr(from.text, to.text - from.text),
                               digits.substr(from.digits, to.digits - from.digits), needle))
      found.push_back(i);
    from = to;
  }
  return found;
}

}  // namespace app
