#include "app/services/material_inventory_matcher.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/rows.h"

namespace app {
namespace {

bool isKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '"';
}

// Lower-cased; every run of other characters (punctuation, accented letters, white space) is one
// space, so "2X4-8 Stud" and "2x4 8 stud" compare equal.
std::string keyOf(const std::optional<std::string>& text) {
  if (!text) return {};
  const std::string lowered = toLowerText(trimText(*text));
  std::string out;
  out.reserve(lowered.size());
  bool gap = false;
  for (char c : lowered) {
    if (isKeyChar(c)) {
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.push_back(c);
    } else {
      gap = true;
    }
  }
  return out;
}

// Which key characters a key holds: a key cannot contain another that holds a character it lacks.
std::uint64_t charsOf(std::string_view key) {
  std::uint64_t mask = 0;
  for (char c : key) {
    int bit = c >= 'a' && c <= 'z'   ? c - 'a'
              : c >= '0' && c <= '9' ? 26 + (c - '0')
              : c == '/'             ? 36
              : c == '.'             ? 37
              : c == '"'             ? 38
                                     : 39;
    mask |= std::uint64_t{1} << bit;
  }
  return mask;
}

// As the toolkit counts text: UTF-16 units.
std::size_t textLength(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

std::int64_t idOf(const supabase::Row& row) {
  const auto v = row.find("id");
  if (!v || !v->isNumber()) throw std::runtime_error("parts.id is not a number");
  if (v->isInteger()) return v->integer();
  return static_cast<std::int64_t>(v->real());
}

}  // namespace

struct MaterialCatalog::Index {
  struct Contained {
    std::string key;
    std::uint64_t chars = 0;
    std::size_t part = 0;
  };

  std::vector<MaterialCatalogPart> parts;
  // Each key to the first part in catalog order that has it.
  std::unordered_map<std::string, std::size_t> byNumber, byBarcode, byDescription;
  // Descriptions with a key of at least 4 characters, longest description first.
  std::vector<Contained> byLength;

  explicit Index(std::vector<MaterialCatalogPart> all) : parts(std::move(all)) {
    auto add = [](std::unordered_map<std::string, std::size_t>& map, std::string key,
                  std::size_t i) {
      if (!key.empty()) map.emplace(std::move(key), i);
    };
    std::vector<std::pair<std::size_t, Contained>> described;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const MaterialCatalogPart& p = parts[i];
      add(byNumber, keyOf(p.partNumber), i);
      add(byNumber, keyOf(p.mfgPartNumber), i);
      add(byBarcode, keyOf(p.barcode), i);
      std::string description = keyOf(p.description);
      add(byDescription, description, i);
      if (description.size() >= 4) {
        const std::uint64_t chars = charsOf(description);
        described.push_back(
            {p.description ? textLength(*p.description) : 0, {std::move(description), chars, i}});
      }
    }
    // Equal lengths keep catalog order.
    std::stable_sort(described.begin(), described.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    byLength.reserve(described.size());
    for (auto& d : described) byLength.push_back(std::move(d.second));
  }

  const MaterialCatalogPart* find(const std::unordered_map<std::string, std::size_t>& map,
                                  const std::string& key) const {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &parts[it->second];
  }

  const MaterialCatalogPart* containing(const std::string& title) const {
    const std::uint64_t chars = charsOf(title);
    for (const Contained& c : byLength) {
      const bool longer = c.key.size() >= title.size();
      if (longer && (chars & ~c.chars) == 0 && c.key.find(title) != std::string::npos)
        return &parts[c.part];
      if (!longer && (c.chars & ~chars) == 0 && title.find(c.key) != std::string::npos)
        return &parts[c.part];
    }
    return nullptr;
  }
};

MaterialCatalog::MaterialCatalog() : MaterialCatalog(std::vector<MaterialCatalogPart>{}) {}

MaterialCatalog::MaterialCatalog(std::vector<MaterialCatalogPart> parts)
    : index_(std::make_shared<const Index>(std::move(parts))) {}

const std::vector<MaterialCatalogPart>& MaterialCatalog::parts() const {
  return index_->parts;
}

MaterialCatalogPart MaterialCatalogPart::fromMap(const supabase::Row& row) {
  using supabase::optionalColumn;
  MaterialCatalogPart p;
  p.id = idOf(row);
  p.partNumber = optionalColumn<std::string>(row, "part_number");
  p.mfgPartNumber = optionalColumn<std::string>(row, "mfg_part_number");
  p.description = optionalColumn<std::string>(row, "description");
  p.barcode = optionalColumn<std::string>(row, "barcode");
  optionalColumn<std::string>(row, "unit");  // checked, not kept
  p.cost = optionalColumn<double>(row, "cost");
  p.price = optionalColumn<double>(row, "price");
  p.quantity = optionalColumn<double>(row, "quantity");
  return p;
}

std::string MaterialCatalogPart::label() const {
  if (partNumber) {
    std::string number = trimText(*partNumber);
    if (!number.empty()) return number;
  }
  if (description) {
    std::string text = trimText(*description);
    if (!text.empty()) return text;
  }
  return "Part " + std::to_string(id);
}

std::optional<double> MatchedMaterialLine::unitPrice() const {
  if (line.unitPrice) return line.unitPrice;
  if (!part) return std::nullopt;
  return part->cost ? part->cost : part->price;
}

std::optional<double> MatchedMaterialLine::lineTotal() const {
  const auto price = unitPrice();
  if (!price) return std::nullopt;
  return *price * line.quantity;
}

MaterialInventoryMatcher& MaterialInventoryMatcher::instance() {
  static MaterialInventoryMatcher* matcher = new MaterialInventoryMatcher();
  return *matcher;
}

base::Future<MaterialCatalog> MaterialInventoryMatcher::loadCatalog() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return MaterialCatalog();
  std::vector<MaterialCatalogPart> parts;
  try {
    // The server caps the rows of one answer (1000 by default), below our limit: pages by id,
    // until a page comes back empty or the limit is reached.
    std::optional<std::int64_t> after;
    while (parts.size() < static_cast<std::size_t>(kMaxParts)) {
      auto page = SupaLoom::client()->from("parts");
      page.select(
              "id, part_number, mfg_part_number, description, barcode, unit, cost, price, "
              "quantity")
          .eq("organization_id", *org)
          .order("id", true)
          .limit(kMaxParts - static_cast<std::int64_t>(parts.size()));
      if (after) page.gt("id", *after);
      const supabase::Rows rows = co_await page.list();
      if (rows.empty()) break;
      for (const supabase::Row& row : rows) parts.push_back(MaterialCatalogPart::fromMap(row));
      after = parts.back().id;
    }
  } catch (...) {
    base::debugConsole("MaterialInventoryMatcher.loadCatalog: " +
                       base::describeError(std::current_exception()));
    co_return MaterialCatalog();
  }
  co_return MaterialCatalog(std::move(parts));
}

MatchedMaterialLine MaterialInventoryMatcher::match(const MaterialLine& line,
                                                    const MaterialCatalog& catalog) {
  const MaterialCatalog::Index& index = *catalog.index_;
  auto found = [&](const MaterialCatalogPart* part) {
    return MatchedMaterialLine{line, part ? std::optional(*part) : std::nullopt};
  };
  const std::string number = keyOf(line.partNumber);
  if (!number.empty()) {
    if (const auto* p = index.find(index.byNumber, number)) return found(p);
    if (const auto* p = index.find(index.byBarcode, number)) return found(p);
  }
  const std::string title = keyOf(line.title);
  if (title.empty()) return found(nullptr);
  if (const auto* p = index.find(index.byNumber, title)) return found(p);
  if (const auto* p = index.find(index.byDescription, title)) return found(p);
  return found(index.containing(title));
}

}  // namespace app
