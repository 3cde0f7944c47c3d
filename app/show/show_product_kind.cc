/*
 * Turns product-kind codes into labels, works out which kinds a website shows as tabs, and
 * previews which product rows the site lists. One fixed table of kinds supplies both the known
 * codes and their order, so tab lists are rebuilt from it rather than kept in the caller's order.
 * Product rows arrive as loose JSON: a kind that can't be matched reads as "machine", and a row
 * whose published flag isn't a true boolean counts as unpublished. The previews combine those two
 * readings with the tab list.
 */
#include "app/show/show_product_kind.h"

#include <algorithm>

#include "app/models/show_camera_view.h"
#include "app/utils/unicode_text.h"

namespace app {

using base::Json;

const std::vector<ShowProductKind>& ShowProductKind::all() {
  // Built on the first call and kept until the program ends, so the pointers `find` hands out into
  // it stay valid.
  static const std::vector<ShowProductKind> kinds = {
      {"machine", "Machine", "Machines"}, {"assembly", "Assembly", "Assemblies"},
      {"part", "Part", "Parts"},          {"kit", "Kit", "Kits"},
      {"service", "Service", "Services"},
  };
  return kinds;
}

const ShowProductKind* ShowProductKind::find(const std::optional<std::string>& code) {
  if (!code) return nullptr;
  // The match is exact, case included: "kit" is found, "Kit" is not.
  for (const auto& k : all())
    if (k.code == *code) return &k;
  return nullptr;
}

std::string ShowProductKind::singularOf(const std::optional<std::string>& code) {
  const auto* k = find(code);
  return k ? std::string(k->singular) : "Product";
}

std::string ShowProductKind::pluralOf(const std::optional<std::string>& code) {
  const auto* k = find(code);
  return k ? std::string(k->plural) : "Products";
}

std::optional<std::string> showCatalogKindFilter(const std::optional<std::string>& kind,
                                                 const std::optional<std::string>& search) {
  std::string k = trimText(kind.value_or(""));
  // Both texts are trimmed first, so a search of spaces counts as no search. " kit " with a blank
  // search gives "kit"; the code isn't checked against the table here.
  if (trimText(search.value_or("")).empty() && !k.empty()) return k;
  return std::nullopt;
}

std::vector<std::string> ShowWebsiteTabs::ordered(const std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  // Walking the table instead of the input sorts, drops unknown codes and removes duplicates in
  // one pass: {"part", "boat", "machine", "part"} gives {"machine", "part"}.
  for (const auto& k : ShowProductKind::all())
    if (std::find(kinds.begin(), kinds.end(), k.code) != kinds.end()) out.emplace_back(k.code);
  return out;
}

std::vector<std::string> ShowWebsiteTabs::effective(const Json& value) {
  // A stored empty list is still a list, so it passes on and yields no tabs, unlike null or a
  // plain text.
  if (!value.is_array()) return ordered({"machine", "assembly", "part", "kit", "service"});
  std::vector<std::string> collected;
  for (const Json& e : value)
    if (auto t = showTextForm(e); t && ShowProductKind::find(t)) collected.push_back(*t);
  return ordered(collected);
}

std::string showRowKind(const Json& row) {
  std::optional<std::string> code;
  if (row.is_object())
    if (auto it = row.find("product_kind"); it != row.end()) code = showTextForm(*it);
  const auto* k = ShowProductKind::find(code);
  return k ? std::string(k->code) : "machine";
}

bool showRowPublished(const Json& row) {
  if (!row.is_object()) return false;
  auto published = row.find("published");
  // The text "true" doesn't count; the value must be a JSON boolean.
  if (published == row.end() || !published->is_boolean() || !published->get<bool>()) return false;
  auto mode = row.find("access_mode");
  // A missing, null or empty access mode leaves a published row public; another text, such as
  // "private", takes it off the site.
  if (mode == row.end() || mode->is_null()) return true;
  auto text = showTextForm(*mode).value_or("");
  return text.empty() || text == "public";
}

namespace {

std::string rowName(const Json& row) {
  if (row.is_object())
    if (auto it = row.find("name"); it != row.end())
      if (auto t = showTextForm(*it)) return *t;
  return "Product";
}

bool contains(const std::vector<std::string>& list, const std::string& code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

ShowWebsitePreview ShowWebsitePreview::now(const std::vector<std::string>& visibleKinds,
                                           const std::vector<Json>& products) {
  ShowWebsitePreview p;
  p.kinds = ShowWebsiteTabs::ordered(visibleKinds);
  for (const Json& row : products) {
    std::string kind = showRowKind(row);
    // The row's kind must have a tab as well, so a published part stays out while only machines
    // are visible.
    if (showRowPublished(row) && contains(p.kinds, kind))
      p.rows.push_back({rowName(row), kind, true});
  }
  p.title = "On the site now";
  return p;
}

ShowWebsitePreview ShowWebsitePreview::adding(const std::vector<std::string>& visibleKinds,
                                              const std::string& addedKind,
                                              const std::vector<Json>& products) {
  ShowWebsitePreview p;
  std::vector<std::string> with = visibleKinds;
  with.push_back(addedKind);
  p.kinds = ShowWebsiteTabs::ordered(with);
  for (const Json& row : products) {
    std::string kind = showRowKind(row);
    bool published = showRowPublished(row);
    // Tested against the tabs before the addition, so this is the row's state today.
    bool onSiteNow = published && contains(visibleKinds, kind);
    // Rows of the added kind stay even when unpublished, so the preview can show them as not
    // listed. With machines visible and "kit" added, a draft kit is kept with `shown` false, while
    // a draft machine is dropped.
    if (!onSiteNow && kind != addedKind) continue;
    p.rows.push_back({rowName(row), kind, onSiteNow || (published && contains(p.kinds, kind))});
  }
  p.title = "With " + ShowProductKind::pluralOf(addedKind) + " on";
  return p;
}

}  // namespace app
