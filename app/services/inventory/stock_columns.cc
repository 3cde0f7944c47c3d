/*
 * Turns loosely typed answer columns into C++ values without throwing on a type mismatch: each
 * reader finds the column, tests its JSON kind and falls back to a default.
 */
#include "app/services/inventory/stock_columns.h"

namespace app::stock {

Money moneyOf(const supabase::Row& row, std::string_view column) {
  const auto value = row.find(column);
  if (!value) return {};
  // Integers have their own branch so that they skip the double conversion, which cannot hold each
  // whole number above 2^53.
  if (value->kind() == supabase::JsonView::Kind::kInteger) return Money::fromInt(value->integer());
  if (value->isNumber()) return Money::fromDouble(value->number());
  if (value->isString()) return Money::parse(value->string()).value_or(Money());
  return {};
}

double realOf(const supabase::Row& row, std::string_view column, double missing) {
  const auto value = row.find(column);
  if (!value) return missing;
  if (value->isNumber()) return value->number();
  if (value->isString()) {
    // Text goes through Money's parser, so "12.5" gives 12.5 and text it cannot read falls through
    // to `missing`.
    if (const auto parsed = Money::parse(value->string())) return parsed->toDouble();
  }
  return missing;
}

std::optional<std::int64_t> integerOf(const supabase::Row& row, std::string_view column) {
  const auto value = row.find(column);
  if (!value || value->kind() != supabase::JsonView::Kind::kInteger) return std::nullopt;
  return value->integer();
}

std::string textOf(const supabase::Row& row, std::string_view column) {
  const auto value = row.find(column);
  if (!value || !value->isString()) return {};
  return std::string(value->string());
}

std::string partLabel(const supabase::Row& part, std::int64_t id) {
  if (auto number = textOf(part, "part_number"); !number.empty()) return number;
  if (auto maker = textOf(part, "mfg_part_number"); !maker.empty()) return maker;
  return "#" + std::to_string(id);
}

}  // namespace app::stock
