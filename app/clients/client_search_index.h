// The client picker's search over the clients it has loaded: each client's searched text is made
// once when the list loads, and a keystroke only scans those texts, in memory order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/utils/text_format.h"

namespace app {

// A client's searched text (lower case) and phone digits.
ClientBookEntry clientSearchEntry(const GetClientsRow& row);

class ClientSearchIndex {
 public:
  void add(const GetClientsRow& row);
  // Makes room for these rows, about to be added.
  void reserveFor(const std::vector<GetClientsRow>& rows);
  std::size_t size() const { return ends_.size(); }
  // The positions, in the order added, of the clients the typed text matches; every client for
  // blank text.
  std::vector<std::size_t> filter(const std::string& query) const;

 private:
  // Finds the searched fields' places in the row's columns (fieldAt_).
  void placeFields(const sqlite::Row& row);

  struct End {
    std::size_t text = 0, digits = 0;
  };
  std::string text_, digits_;  // every client's, end to end
  std::vector<int> fieldAt_;   // each searched field's place in the last row's columns, or -1
  std::vector<End> ends_;
};

}  // namespace app
