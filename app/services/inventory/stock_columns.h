// Reading the stock reports' columns in place from an answer's rows: numbers that may arrive as
// JSON numbers or as numeric text, and the name a part is shown by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/utils/money.h"
#include "platform/supabase/rows.h"

namespace app::stock {

// The column as an exact decimal; 0 when missing, null or not a number.
Money moneyOf(const supabase::Row& row, std::string_view column);
// The column as a real number; `missing` when missing, null or not a number.
double realOf(const supabase::Row& row, std::string_view column, double missing = 0);
std::optional<std::int64_t> integerOf(const supabase::Row& row, std::string_view column);
// The column's text; empty when missing or not text.
std::string textOf(const supabase::Row& row, std::string_view column);
// `part_number`, else `mfg_part_number`, else "#" and the id.
std::string partLabel(const supabase::Row& part, std::int64_t id);

}  // namespace app::stock
