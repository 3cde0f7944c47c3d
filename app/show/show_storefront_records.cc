/*
 * Turns catalog JSON into plain value records and derives from them what a page shows: option
 * buckets, pre-selected option ids, money strings and address text. A product page is built in
 * layers: the base product comes from "machine", then withExtra lays "product_extra" and the
 * page's availability over a copy. groupedOptions buckets and sorts the options afresh on each
 * call, and defaultSelection walks that result, so changing the bucket order can change which
 * options start out selected. The records hold no shared state, and their const methods leave the
 * record as it was.
 */
#include "app/show/show_storefront_records.h"

#include <algorithm>
#include <map>

#include "app/show/show_json_read.h"
#include "app/show/show_product_kind.h"
#include "app/utils/unicode_text.h"

namespace app {

using base::Json;

using namespace show_read;

namespace {

// Reads a flag whose default is on: only a real boolean false turns it off. A missing key, a null
// or the string "false" leaves it true. The name states the default, not the result.
bool flagOn(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return !(v && v->is_boolean() && !v->get<bool>());
}

// The counterpart for flags whose default is off: only a real boolean true counts, so the string
// "true" or the number 1 reads as false.
bool flagOff(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Builds one R per object entry through R::fromJson, in input order. A missing or non-array value
// gives an empty list and non-object entries are skipped, but an exception thrown by R::fromJson
// for a bad field still ends the whole read.
template <typename R>
std::vector<R> listOf(const Json& map, const char* key) {
  std::vector<R> out;
  const Json* v = member(map, key);
  if (!v || !v->is_array()) return out;
  for (const Json& e : *v)
    if (e.is_object()) out.push_back(R::fromJson(e));
  return out;
}

// Collects the entries that have a text form, dropping those that end up empty. With trim set, "
// Presses " becomes "Presses" and a blank entry disappears; without it, a blank entry of spaces is
// kept as it came.
std::vector<std::string> texts(const Json& map, const char* key, bool trim) {
  std::vector<std::string> out;
  const Json* v = member(map, key);
  if (!v || !v->is_array()) return out;
  for (const Json& e : *v) {
    auto t = showTextForm(e);
    if (!t) continue;
    std::string s = trim ? trimText(*t) : *t;
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

// Gives null both for a missing key and for a value that is not an object, so callers skip a
// malformed section instead of failing on it.
const Json* mapMember(const Json& map, const char* key) {
  const Json* v = member(map, key);
  return v && v->is_object() ? v : nullptr;
}

}  // namespace

// A value that is not an object yields the untracked default with every optional field unset.
ShowAvailability ShowAvailability::fromJson(const Json& map) {
  ShowAvailability a;
  if (!map.is_object()) return a;
  a.tracked = flagOff(map, "tracked");
  if (const Json* s = member(map, "state")) a.state = showTextForm(*s);
  a.available = real(map, "available");
  a.leadTimeDays = whole(map, "lead_time_days");
  return a;
}

ShowProduct ShowProduct::fromJson(const Json& map) {
  ShowProduct p;
  p.id = text(map, "id", "");
  p.slug = text(map, "slug", "");
  p.name = text(map, "name", "Product");
  p.modelNumber = optText(map, "model_number");
  p.sku = optText(map, "sku");
  p.summary = optText(map, "summary");
  p.description = optText(map, "description");
  p.heroImageUrl = optText(map, "hero_image_url");
  p.glbUrl = optText(map, "glb_url");
  p.catalogKind = text(map, "catalog_kind", "equipment");
  p.productKind = text(map, "product_kind", "machine");
  p.category = optText(map, "category");
  p.unit = optText(map, "unit");
  p.displayMode = text(map, "display_mode", "auto");
  p.leadTimeDays = whole(map, "lead_time_days");
  p.basePriceCents = whole(map, "base_price_cents");
  p.currency = text(map, "currency", "USD");
  // Quantities without a usable number fall back to 1 here, while maxOrderQty stays unset, so "no
  // limit given" remains distinct from a limit of zero.
  p.minOrderQty = whole(map, "min_order_qty").value_or(1);
  p.maxOrderQty = whole(map, "max_order_qty");
  p.buyable = flagOff(map, "buyable");
  p.quotable = flagOn(map, "quotable");
  p.configurable = flagOn(map, "configurable");
  p.showPartNumber = flagOff(map, "show_part_number");
  p.optionCount = whole(map, "option_count").value_or(0);
  // An availability of the wrong type is ignored, which leaves the default-constructed, untracked
  // one in place.
  if (const Json* a = mapMember(map, "availability"))
    p.availability = ShowAvailability::fromJson(*a);
  return p;
}

// Works on a copy, so the base product can be reused. Either argument may be null, and that layer
// is then skipped. The overlay replaces a field only when it supplies a value, so it cannot clear
// one: a null "category" leaves "Presses" standing.
ShowProduct ShowProduct::withExtra(const Json* extra, const ShowAvailability* availability) const {
  ShowProduct p = *this;
  if (extra && extra->is_object()) {
    const Json& e = *extra;
    if (auto v = optText(e, "sku")) p.sku = v;
    // The current value serves as the fallback, so an overlay entry that yields no text keeps the
    // kind the product already had.
    if (member(e, "product_kind")) p.productKind = text(e, "product_kind", p.productKind);
    if (auto v = optText(e, "category")) p.category = v;
    if (auto v = optText(e, "unit")) p.unit = v;
    if (member(e, "display_mode")) p.displayMode = text(e, "display_mode", p.displayMode);
    if (auto v = whole(e, "min_order_qty")) p.minOrderQty = *v;
    if (auto v = whole(e, "max_order_qty")) p.maxOrderQty = v;
    // Each flag is only ever assigned in one direction. Assigning the parsed flag directly would
    // let an overlay that merely omits "buyable" switch off a buyable product.
    if (flagOff(e, "buyable")) p.buyable = true;
    if (flagOff(e, "show_part_number")) p.showPartNumber = true;
    // flagOn is false only for an explicit boolean false, so an overlay that omits "quotable" does
    // not disable quoting.
    if (!flagOn(e, "quotable")) p.quotable = false;
    if (!flagOn(e, "configurable")) p.configurable = false;
  }
  // Replaces the availability as a whole; fields unset in the new one are not filled in from the
  // old.
  if (availability) p.availability = *availability;
  return p;
}

// The four page flags default to on, so the sender has to pass a boolean false to hide prices,
// drop the contact requirement or refuse feature requests and embedding.
ShowStorefront ShowStorefront::fromJson(const Json& map) {
  ShowStorefront s;
  s.organizationId = text(map, "organization_id", "");
  s.organizationName = text(map, "organization_name", "Company");
  s.slug = text(map, "slug", "");
  s.headline = optText(map, "headline");
  s.welcome = optText(map, "welcome");
  s.logoUrl = optText(map, "logo_url");
  s.accent = optText(map, "accent");
  s.showPricing = flagOn(map, "show_pricing");
  s.requireContact = flagOn(map, "require_contact");
  s.allowFeatureRequests = flagOn(map, "allow_feature_requests");
  s.allowEmbed = flagOn(map, "allow_embed");
  s.contactEmail = optText(map, "contact_email");
  s.machines = listOf<ShowProduct>(map, "machines");
  return s;
}

// The storefront header is read from the same top-level map as the page fields, not from a nested
// object.
ShowCatalogPage ShowCatalogPage::fromJson(const Json& map) {
  ShowCatalogPage page;
  page.storefront = ShowStorefront::fromJson(map);
  page.items = listOf<ShowProduct>(map, "items");
  page.categories = texts(map, "categories", true);
  // Must follow the reading of items, because the fallback counts the entries that were kept. With
  // no total and three entries of which one is a number, the total becomes 2.
  page.total = whole(map, "total").value_or(static_cast<std::int64_t>(page.items.size()));
  page.acceptsPayment = flagOff(map, "accepts_payment");
  // Looks the key up directly and passes the raw value on; an absent key becomes a null value,
  // leaving ShowWebsiteTabs::effective to choose the kinds for that case.
  const Json* kinds =
      map.is_object() && map.contains("visible_kinds") ? &map["visible_kinds"] : nullptr;
  page.visibleKinds = ShowWebsiteTabs::effective(kinds ? *kinds : Json());
  return page;
}

ShowOptionGroup ShowOptionGroup::fromJson(const Json& map) {
  ShowOptionGroup g;
  g.key = text(map, "key", "");
  // The key has to be read first, since it doubles as the display name when none is sent.
  g.name = text(map, "name", g.key);
  g.description = optText(map, "description");
  g.selection = text(map, "selection", "single");
  g.required = flagOff(map, "required");
  g.sortOrder = whole(map, "sort_order").value_or(0);
  return g;
}

ShowOption ShowOption::fromJson(const Json& map) {
  ShowOption o;
  o.id = text(map, "id", "");
  o.name = text(map, "name", "Option");
  o.optionGroup = optText(map, "option_group");
  o.optionCode = optText(map, "option_code");
  o.description = optText(map, "description");
  o.priceCents = whole(map, "price_cents");
  o.imageUrl = optText(map, "image_url");
  // View ids are kept exactly as sent, without trimming, unlike the category names.
  o.highlightViewIds = texts(map, "highlight_view_ids", false);
  o.defaultSelected = flagOff(map, "default_selected");
  o.groupRequired = flagOff(map, "group_required");
  o.leadTimeDays = whole(map, "lead_time_days");
  o.sortOrder = whole(map, "sort_order").value_or(0);
  return o;
}

namespace {

// Fills the struct by position. Caption and alt text have the same type, so reordering those
// fields in ShowProductImage would swap them without a compile error.
ShowProductImage imageFrom(const Json& map) {
  return {text(map, "url", ""), optText(map, "caption"), optText(map, "alt_text")};
}

}  // namespace

ShowProductDetail ShowProductDetail::fromJson(const Json& map) {
  ShowProductDetail d;
  d.organizationId = text(map, "organization_id", "");
  d.organizationName = text(map, "organization_name", "Company");
  d.slug = text(map, "slug", "");
  const Json* machine = member(map, "machine");
  // The product is the one section where a wrong type is an error instead of being skipped. If it
  // is absent altogether, an empty object is read and the product takes its defaults, so an
  // overlay still has something to apply to.
  if (machine && !machine->is_object()) wrongType("machine");
  ShowProduct product = ShowProduct::fromJson(machine ? *machine : Json::object());
  const Json* extra = mapMember(map, "product_extra");
  std::optional<ShowAvailability> availability;
  if (const Json* a = mapMember(map, "availability")) availability = ShowAvailability::fromJson(*a);
  // The pointer refers to the local optional and is needed only during this call, as withExtra
  // copies the value. This top-level availability wins over one nested in the product.
  d.product = (extra || availability)
                  ? product.withExtra(extra, availability ? &*availability : nullptr)
                  : product;
  d.options = listOf<ShowOption>(map, "options");
  d.optionGroups = listOf<ShowOptionGroup>(map, "option_groups");
  if (const Json* images = member(map, "images"); images && images->is_array())
    for (const Json& e : *images)
      if (e.is_object()) d.images.push_back(imageFrom(e));
  if (const Json* views = member(map, "views")) d.views = ShowCameraView::listFrom(*views);
  d.showPricing = flagOn(map, "show_pricing");
  d.requireContact = flagOn(map, "require_contact");
  d.allowFeatureRequests = flagOn(map, "allow_feature_requests");
  d.allowEmbed = flagOn(map, "allow_embed");
  d.acceptsPayment = flagOff(map, "accepts_payment");
  d.accent = optText(map, "accent");
  return d;
}

// Returns a copy of the page with only the product's availability replaced; passing a null overlay
// leaves the other product fields alone.
ShowProductDetail ShowProductDetail::withAvailability(const ShowAvailability& availability) const {
  ShowProductDetail d = *this;
  d.product = product.withExtra(nullptr, &availability);
  return d;
}

// Returns a reference, not a copy. When the page has its own views, the reference points into this
// object and must not outlive it or a change to views.
const std::vector<ShowCameraView>& ShowProductDetail::effectiveViews() const {
  return views.empty() ? ShowCameraView::defaults() : views;
}

// Builds one bucket per distinct trimmed group key among the options, so a declared group that has
// no options gets no bucket. Options with a missing, empty or blank group share the empty key.
std::vector<ShowOptionBucket> ShowProductDetail::groupedOptions() const {
  std::vector<std::string> keys;
  std::map<std::string, std::vector<ShowOption>> buckets;
  for (const ShowOption& o : options) {
    std::string key = trimText(o.optionGroup.value_or(""));
    auto [it, fresh] = buckets.try_emplace(key);
    // Records each key once, on first sight. The later move out of buckets relies on that
    // uniqueness.
    if (fresh) keys.push_back(key);
    it->second.push_back(o);
  }
  std::map<std::string, ShowOptionGroup> declared;
  // When two declarations share a key, the later one wins.
  for (const ShowOptionGroup& g : optionGroups) declared.insert_or_assign(g.key, g);
  auto orderOf = [&](const std::string& key) -> std::int64_t {
    auto it = declared.find(key);
    // A key without a declaration sorts by this large fixed number, placing it after declared
    // groups with a smaller sortOrder.
    return it == declared.end() ? 1048576 : it->second.sortOrder;
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    // The empty key goes last whatever the other key's order. The next check returns false when
    // both are empty, since a sort comparator must not rank an element before itself.
    if (a.empty() != b.empty()) return b.empty();
    if (a.empty()) return false;
    auto oa = orderOf(a), ob = orderOf(b);
    if (oa != ob) return oa < ob;
    return a < b;
  });
  std::vector<ShowOptionBucket> out;
  for (const std::string& key : keys) {
    ShowOptionBucket bucket;
    if (auto it = declared.find(key); it != declared.end()) {
      bucket.group = it->second;
    } else if (!key.empty()) {
      // An undeclared key gets a stand-alone group with the struct's defaults, "single" and not
      // required, so defaultSelection treats it as a pick-one group. The empty key normally gets
      // no group at all.
      ShowOptionGroup g;
      g.key = key;
      g.name = key;
      bucket.group = g;
    }
    bucket.options = std::move(buckets[key]);
    // Sorts by sortOrder, then name; the stable sort leaves full ties in the order received.
    std::stable_sort(bucket.options.begin(), bucket.options.end(),
                     [](const ShowOption& a, const ShowOption& b) {
                       if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
                       return a.name < b.name;
                     });
    out.push_back(std::move(bucket));
  }
  return out;
}

std::vector<std::string> ShowProductDetail::defaultSelection() const {
  std::vector<std::string> out;
  // Skips empty ids and ids already chosen, so the result holds no duplicates even if two buckets
  // contain the same id.
  auto add = [&](const std::string& id) {
    if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const ShowOptionBucket& b : groupedOptions()) {
    // A pick-one group contributes at most one id: its first default in sorted order or, if it is
    // required and has none, its first option. Other groups and the ungrouped options contribute
    // each default they hold. The key test sends a group declared with an empty key down that
    // second path.
    if (b.group && b.group->selection == "single" && !b.group->key.empty()) {
      auto it = std::find_if(b.options.begin(), b.options.end(),
                             [](const ShowOption& o) { return o.defaultSelected; });
      if (it != b.options.end()) {
        add(it->id);
      } else if (b.group->required && !b.options.empty()) {
        add(b.options.front().id);
      }
    } else {
      for (const ShowOption& o : b.options)
        if (o.defaultSelected) add(o.id);
    }
  }
  return out;
}

ShowPostalAddress ShowPostalAddress::fromJson(const Json& value) {
  ShowPostalAddress a;
  if (!value.is_object()) return a;
  a.line1 = text(value, "line1", "");
  a.line2 = text(value, "line2", "");
  a.city = text(value, "city", "");
  a.region = text(value, "region", "");
  a.postalCode = text(value, "postal_code", "");
  a.country = text(value, "country", "");
  return a;
}

// Trimming happens here and not in fromJson, so a record keeps the text as received until it is
// written out.
Json ShowPostalAddress::toJson() const {
  Json out = Json::object();
  const std::pair<const char*, const std::string*> parts[] = {{"line1", &line1},
                                                              {"line2", &line2},
                                                              {"city", &city},
                                                              {"region", &region},
                                                              {"postal_code", &postalCode},
                                                              {"country", &country}};
  for (const auto& [key, part] : parts)
    if (std::string t = trimText(*part); !t.empty()) out[key] = t;
  if (out.empty()) return nullptr;
  return out;
}

// Splits the absolute amount into whole units and cents, then adds sign and currency. 1234567 in
// CAD gives 12345 and 67, hence "$12,345.67". A currency without a symbol here is appended as an
// upper-case code, as in "5.00 SEK". No amount gives an empty string, distinct from "$0.00".
std::string formatCents(std::optional<std::int64_t> cents, std::string_view currency) {
  if (!cents) return "";
  std::string code = toUpperText(currency);
  std::string symbol = code == "USD" || code == "CAD" || code == "AUD" ? "$"
                       : code == "EUR"                                 ? "\u20ac"
                       : code == "GBP"                                 ? "\u00a3"
                                                                       : "";
  // Unsigned so the most negative amount has an absolute value too.
  std::uint64_t abs =
      *cents < 0 ? 0 - static_cast<std::uint64_t>(*cents) : static_cast<std::uint64_t>(*cents);
  std::string digits = std::to_string(abs / 100);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Puts a comma wherever the digits left are a multiple of three: for "12345" at i = 2, three
    // remain, giving "12,345". The i > 0 test prevents a leading comma, as in "640".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  std::uint64_t frac = abs % 100;
  // The sign comes from the original amount, as the whole part may be zero: -50 gives "$-0.50".
  // Cents below ten need the padding zero, or 5 would print as "$0.5".
  std::string out = symbol + (*cents < 0 ? "-" : "") + grouped + "." + (frac < 10 ? "0" : "") +
                    std::to_string(frac);
  if (symbol.empty()) out += " " + code;
  return out;
}

std::string formatShowPostalAddress(const Json& value) {
  ShowPostalAddress a = ShowPostalAddress::fromJson(value);
  // Adds the separator only between non-empty parts, so a missing part leaves no stray comma,
  // space or blank line.
  auto join = [](std::initializer_list<std::string> parts, const char* sep) {
    std::string out;
    for (const std::string& p : parts) {
      if (p.empty()) continue;
      if (!out.empty()) out += sep;
      out += p;
    }
    return out;
  };
  std::string cityRegion = join({trimText(a.city), trimText(a.region)}, ", ");
  // Joined in two steps because the separators differ: "Reno" and "NV" take a comma, then the
  // postal code follows a space, giving "Reno, NV 89501". With only a postal code, the line is
  // just that code.
  std::string cityLine = join({cityRegion, trimText(a.postalCode)}, " ");
  return join({trimText(a.line1), trimText(a.line2), cityLine, trimText(a.country)}, "\n");
}

}  // namespace app
