// The client picker's searched fields by their local column names, so that a search over rows
// read in place joins the same fields in the same order as clientBookEntry.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/utils/text_format.h"

namespace app {

inline constexpr std::array<std::string_view, 12> kClientBookColumns = {
    "company_name", "first_name", "last_name", "street", "unit",  "city",
    "state",        "zip",        "phone",     "email",  "notes", "client_id"};
// One client's values of those columns, in that order; none where there is no value.
using ClientBookFields = std::array<std::optional<std::string_view>, kClientBookColumns.size()>;
ClientBookEntry clientBookEntry(const ClientBookFields& fields);

}  // namespace app
