// Side-by-side compare of a part being entered with its possible duplicates: the columns, the
// value each field keeps by default and the values that result from the user's picks. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/services/parts/part_duplicate_service.h"
#include "base/json.h"

namespace app {

struct PartCompareField {
  const char* key;    // the part's column
  const char* label;  // the row's label
};
// Always shown and combined in this order; "notes" holds the part's location.
extern const std::array<PartCompareField, 12> kPartCompareFields;

// Field key -> text.
using PartCompareValues = std::map<std::string, std::string>;

struct PartCompareColumn {
  std::string title;
  PartCompareValues values;
};

struct PartCompareDecision {
  PartCompareValues values;  // every field key; the total for "quantity" when summing
  bool markAlternates = false;
  bool retireOthers = false;
  std::vector<PartDuplicateMatch> matches;  // as the dialog was given them
};

// Column 0 is the part in the form ("This part"); one column per match follows.
std::vector<PartCompareColumn> buildCompareColumns(const PartCompareValues& current,
                                                   const std::vector<PartDuplicateMatch>& matches);
// Costs with two decimals, whole quantities without any; null and "null" read as empty.
std::string partFieldText(const base::Json& value, const std::string& key);
// The row's backend id when it has a numeric one.
std::optional<std::int64_t> partSupabaseId(const base::Json& row);

// The part keeps its own value; else the first other column with one; else column 0.
int defaultFieldChoice(const std::vector<std::string>& values);
std::map<std::string, int> defaultChoices(const std::vector<PartCompareColumn>& columns);
// The chosen value of every field (column 0 for a choice outside the columns), or the sum of
// every column's quantity.
PartCompareValues combinePartFields(bool sumQuantities, const std::map<std::string, int>& choices,
                                    const std::vector<PartCompareColumn>& columns);

}  // namespace app
