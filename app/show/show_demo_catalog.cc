/*
 * Answers storefront, catalog and product requests from two constant tables: stores, which list
 * product slugs in display order, and prepared JSON documents keyed by product slug. Each request
 * first resolves the store slug and gives nullopt if that fails. It then copies the JSON it needs
 * and lets the record types parse it through fromJson. The catalog starts from the parsed
 * storefront and filters its products, while a single product page is taken from its document and
 * stamped with the store's name and slug. A product belongs to a store through the store's slug
 * list alone, so both tables must agree on slugs.
 */
#include "app/show/show_demo_catalog.h"

#include <algorithm>
#include <map>
#include <vector>

#include "app/show/show_product_kind.h"
#include "app/utils/unicode_text.h"

namespace app {

using base::Json;

namespace {

struct DemoStore {
  const char* slug;
  const char* name;
  const char* headline;
  const char* welcome;
  // Slugs in the order the storefront shows them. Each must be a key of products(), because
  // storefront() looks them up with at(), which throws on an unknown key.
  std::vector<const char*> products;
};

// Built on the first call and constant afterwards, so the pointers storeFor() hands out into this
// vector stay valid.
const std::vector<DemoStore>& stores() {
  static const std::vector<DemoStore> table = {
      {"northline",
       "Northline",
       "Every way Northline sells a machine.",
       "Parts bin, spec sheet, photo configurator, and 3D showroom.",
       {"valve-manifold", "power-unit", "photo-press", "showroom-press"}},
      {"northline-hydraulics",
       "Northline Hydraulics",
       "Power units and valves",
       "Hydraulics company store.",
       {"valve-manifold", "power-unit"}},
      {"northline-presses",
       "Northline Presses",
       "Configure a press",
       "Press company store.",
       {"power-unit", "photo-press", "showroom-press"}},
      {"ridgeline",
       "Ridgeline",
       "Build and price a pickup.",
       "Sales name on the page. Part numbers stay off it.",
       {"receiver-hitch", "crew-cab"}},
      {"harborline",
       "Harborline",
       "Build a boat.",
       "Hull and power. List price on every choice.",
       {"harbor-runabout"}},
      {"fieldline",
       "Fieldline",
       "Build a tractor.",
       "Named views. Attachments appear when the buyer adds them.",
       {"field-tractor"}},
      {"fieldline-implements",
       "Fieldline Implements",
       "Build an implement.",
       "Written specs. The BOM name stays off the page.",
       {"rotary-mower"}},
      {"ridgehaul",
       "Ridgehaul",
       "Build a chassis-mounted truck.",
       "Body and crane. List price updates as you choose.",
       {"service-body"}},
      {"ridgehaul-trailers",
       "Ridgehaul Trailers",
       "Build a trailer.",
       "Deck length and ramps, priced as list.",
       {"gooseneck"}},
  };
  return table;
}

// Finds a store whatever the case or outer blanks of the slug: " DEMO " becomes "demo" and then
// "northline". Gives null for an unknown slug, which callers must test before use. Slugs in the
// table have to be lower case, as the table side is not converted.
const DemoStore* storeFor(const std::string& slug) {
  std::string canonical = toLowerText(trimText(slug));
  if (canonical == "demo") canonical = "northline";
  for (const DemoStore& s : stores())
    if (canonical == s.slug) return &s;
  return nullptr;
}

// Builds one option in the JSON form the product page parses. The price is an addition in cents,
// so 240000 adds 2,400.00. A null group makes the option a free extra outside any group.
Json option(const char* id, const char* name, const char* description, std::int64_t price,
            std::int64_t sort, const char* group, bool isDefault = false,
            const char* highlight = nullptr) {
  Json o = {{"id", id},
            {"name", name},
            {"description", description},
            {"price_cents", price},
            {"sort_order", sort},
            {"default_selected", isDefault}};
  // The key is left out for an extra, not set to null, so readers have to check that it exists.
  if (group) o["option_group"] = group;
  // Callers give at most one view id, but the field is a list, hence the array of one.
  if (highlight) o["highlight_view_ids"] = Json::array({highlight});
  return o;
}

// Every demo group is a required single choice. The key is what ties options to it: it must equal
// the option_group text of its options, as "pump" does for pump-5 and pump-12.
Json group(const char* key, const char* name, std::int64_t sort) {
  return {{"key", key},
          {"name", name},
          {"selection", "single"},
          {"required", true},
          {"sort_order", sort}};
}

// Turns the standard camera views into JSON so that they pass through the same parsing as the rest
// of the page.
Json defaultViews() {
  Json views = Json::array();
  for (const ShowCameraView& v : ShowCameraView::defaults()) views.push_back(v.toJson());
  return views;
}

Json placeholderImage() {
  // An SVG data URL: the characters a data URL may not hold raw are percent-escaped.
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"480\" "
      "viewBox=\"0 0 800 480\"><rect width=\"800\" height=\"480\" fill=\"#0f172a\"/>"
      "<text x=\"400\" y=\"240\" fill=\"#ffffff\" font-size=\"28\" text-anchor=\"middle\" "
      "dominant-baseline=\"middle\" font-family=\"sans-serif\">PRS-80</text></svg>";
  std::string encoded;
  // The bytes are taken as unsigned because isalnum is undefined for negative values and the shift
  // below must give an index from 0 to 15.
  for (unsigned char c : svg) {
    bool plain =
        std::isalnum(c) ||
        std::string_view("-_.~!*'()/:=,; ").find(static_cast<char>(c)) != std::string_view::npos;
    // A space is escaped as %20 even though the set above lists it.
    if (plain && c != ' ') {
      encoded += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      // Writes the byte as two hex digits: '<' is 0x3C, so 3 and 12 give "%3C". The '#' of the
      // colours becomes "%23"; left raw, it would start the URL's fragment and cut the picture
      // short.
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return {{"url", "data:image/svg+xml;charset=utf-8," + encoded}, {"caption", "Showroom"}};
}

// Source line for one product document. The model and description may be null and are then left
// out of the JSON; the other texts are copied without a test and must be present.
struct Row {
  const char* slug;
  const char* name;
  const char* model;
  const char* kind;
  const char* category;
  const char* display;
  // In cents: 64000 is 640.00 in the USD set below.
  std::int64_t price;
  // Three states each: an unset value leaves the key out of the JSON, which is different from
  // sending false.
  std::optional<bool> buyable, configurable, partNumber;
  std::int64_t optionCount;
  double available;
  const char* summary;
  const char* description;
};

// Builds all product documents once, in two passes: the rows give every product a complete
// document with empty lists, then set() fills in groups and options for those that have any. Keys
// are the row slugs and must be lower case, because product() lowers the slug it is asked for.
const std::map<std::string, Json>& products() {
  static const std::map<std::string, Json> table = [] {
    // The order of the rows matters, since the first four are marked quotable by position.
    const Row rows[] = {
        {"valve-manifold", "Valve manifold", "HYD-M12", "part", "Hydraulics", "gallery", 64000,
         true, false, std::nullopt, 0, 18,
         "Stocked fitting. No options. List price from the catalog.",
         "A published part from inventory."},
        {"power-unit", "Hydraulic power unit", "HPU-200", "machine", "Hydraulics", "gallery",
         1850000, false, true, std::nullopt, 2, 4, "Options are text and list extras.",
         "Choose a pump. Each choice has a written spec and a list adder."},
        {"photo-press", "Servo press", "PRS-80", "machine", "Presses", "gallery", 4200000, false,
         true, std::nullopt, 4, 2,
         "Descriptions and pictures. List price updates as options change.",
         "A photo configurator. There is no 3D model on this listing."},
        {"showroom-press", "Showroom press", "PRS-120", "machine", "Presses", "model_3d", 5840000,
         false, true, std::nullopt, 5, 1,
         "Named cameras, pictures, and attachments the customer added.",
         "Orbit the model. Jump factory views. Tick an attachment and it appears."},
        {"receiver-hitch", "Receiver hitch", nullptr, "part", "Parts", "gallery", 18900, true,
         false, false, 0, 24, "Stocked part. The sales name is what the customer sees.", nullptr},
        {"crew-cab", "Crew Cab 4x4", nullptr, "machine", "Pickups", "gallery", 4890000,
         std::nullopt, true, false, 6, 3, "Cab, engine, and bed. The running total is list.",
         nullptr},
        {"harbor-runabout", "Harbor runabout", nullptr, "machine", "Boats", "gallery", 6240000,
         std::nullopt, true, false, 2, 2, "Hull color and power.", nullptr},
        {"field-tractor", "Utility tractor", nullptr, "machine", "Tractors", "model_3d", 7420000,
         std::nullopt, true, false, 3, 1, "Named cameras. A loader appears when the buyer adds it.",
         nullptr},
        {"rotary-mower", "Rotary mower", nullptr, "machine", "Implements", "gallery", 845000,
         std::nullopt, true, false, 2, 6, "Width choices with written specs.", nullptr},
        {"service-body", "Service body", nullptr, "machine", "Chassis", "gallery", 6890000,
         std::nullopt, true, false, 2, 2, "Body length and crane.", nullptr},
        {"gooseneck", "Gooseneck trailer", nullptr, "machine", "Trailers", "gallery", 1275000,
         std::nullopt, true, false, 2, 5, "Deck length and ramps.", nullptr},
    };
    std::map<std::string, Json> out;
    int index = 0;
    for (const Row& r : rows) {
      Json m = {{"id", r.slug},
                {"slug", r.slug},
                {"name", r.name},
                {"product_kind", r.kind},
                {"category", r.category},
                {"display_mode", r.display},
                {"base_price_cents", r.price},
                {"currency", "USD"},
                {"option_count", r.optionCount},
                {"summary", r.summary}};
      // The test keeps a null pointer from being converted to text.
      if (r.model) m["model_number"] = r.model;
      if (r.description) m["description"] = r.description;
      if (r.buyable) m["buyable"] = *r.buyable;
      if (r.configurable) m["configurable"] = *r.configurable;
      if (r.partNumber) m["show_part_number"] = *r.partNumber;
      // Marks valve-manifold, power-unit, photo-press and showroom-press, the four products of the
      // northline store. The counter advances for each row, so a row inserted above them would
      // push showroom-press out of the range.
      if (index++ < 4) m["quotable"] = true;
      // Wrapping in string_view compares the characters; two plain char pointers would be compared
      // by address.
      if (std::string_view(r.display) == "model_3d") m["catalog_kind"] = "equipment";
      // The lists start as empty arrays so that each document has every key. The valve manifold
      // and the receiver hitch keep them empty, as they have no options.
      out[r.slug] = {
          {"machine", m},
          {"availability", {{"tracked", true}, {"state", "in_stock"}, {"available", r.available}}},
          {"option_groups", Json::array()},
          {"options", Json::array()},
          {"images", Json::array()},
          {"views", Json::array()}};
    }
    // Replaces the empty groups and options of a product. The slug must match a row exactly:
    // operator[] would otherwise add a new entry that has no machine data.
    auto set = [&](const char* slug, Json groups, Json options) {
      out[slug]["option_groups"] = std::move(groups);
      out[slug]["options"] = std::move(options);
    };
    set("power-unit", {group("pump", "Pump", 0)},
        {option("pump-5", "5 gpm pump", "Standard flow for single-acting tooling.", 0, 0, "pump",
                true),
         option("pump-12", "12 gpm pump", "Higher flow when the press cycles faster.", 240000, 1,
                "pump")});
    set("photo-press", {group("force", "Force", 0), group("guard", "Guard", 1)},
        {option("force-80", "80 ton", "Standard frame.", 0, 0, "force", true),
         option("force-120", "120 ton", "Heavier crown and larger platen.", 780000, 1, "force"),
         option("guard-std", "Standard guard", "Light curtain.", 0, 0, "guard", true),
         option("guard-full", "Full cage", "Enclosed sides.", 210000, 1, "guard")});
    out["photo-press"]["images"] = Json::array({placeholderImage()});
    set("crew-cab", {group("cab", "Cab", 0), group("engine", "Engine", 1), group("bed", "Bed", 2)},
        {option("cab-crew", "Crew cab", "Four full doors.", 0, 0, "cab", true),
         option("eng-67", "6.7 liter", "Higher output.", 450000, 1, "engine"),
         option("bed-8", "8 ft bed", "Longer bed.", 80000, 2, "bed")});
    set("harbor-runabout", {group("power", "Power", 0)},
        {option("pwr-150", "150 hp", "Single outboard.", 0, 0, "power", true),
         option("pwr-200", "200 hp", "Higher output outboard.", 640000, 1, "power")});
    set("rotary-mower", {group("width", "Width", 0)},
        {option("width-5", "5 ft", "Standard deck.", 0, 0, "width", true),
         option("width-6", "6 ft", "Wider deck.", 110000, 1, "width")});
    set("service-body", {group("body", "Body", 0)},
        {option("body-9", "9 ft body", "Standard compartments.", 0, 0, "body", true),
         option("body-11", "11 ft body", "Longer body.", 420000, 1, "body")});
    set("gooseneck", {group("length", "Length", 0)},
        {option("len-24", "24 ft deck", "Standard deck.", 0, 0, "length", true),
         option("len-30", "30 ft deck", "Longer deck.", 210000, 1, "length")});
    set("showroom-press", {group("force", "Force", 0)},
        {option("force-120", "120 ton", "Base showroom frame.", 0, 0, "force", true, "hero"),
         option("force-160", "160 ton", "Taller crown.", 960000, 1, "force", false, "top"),
         option("att-forks", "Fork attachment", "Customer-added forks.", 185000, 2, nullptr, false,
                "attachment"),
         option("att-light", "Work light bar", "Added by the customer on the quote.", 42000, 3,
                nullptr, false, "front"),
         option("att-guard", "Side guard", "Shown when the customer ticks it.", 98000, 4, nullptr,
                false, "right")});
    // The two model_3d products, this one and the field tractor, are the ones given camera views.
    out["showroom-press"]["views"] = defaultViews();
    set("field-tractor", {group("cab", "Cab", 0)},
        {option("cab-open", "Open station", "ROPS, no cab.", 0, 0, "cab", true, "hero"),
         option("att-forks", "Loader", "Shown when the buyer adds it.", 690000, 1, nullptr, false,
                "attachment")});
    out["field-tractor"]["views"] = defaultViews();
    return out;
  }();
  return table;
}

// Expects q to be in lower case already, since only the haystack is converted. A missing text
// doesn't match.
bool lowerContains(const std::optional<std::string>& haystack, const std::string& q) {
  return haystack && toLowerText(*haystack).find(q) != std::string::npos;
}

// Looks through the product's own texts first and then through its options, stopping at the first
// hit. "gpm" is in none of the power unit's own fields but finds it through "5 gpm pump".
bool matches(const ShowProduct& p, const std::string& q) {
  if (lowerContains(p.name, q) || lowerContains(p.modelNumber, q) || lowerContains(p.sku, q) ||
      lowerContains(p.summary, q) || lowerContains(p.description, q) ||
      lowerContains(p.category, q))
    return true;
  auto it = products().find(p.slug);
  if (it == products().end()) return false;
  // Extras carry no option_group, so each key is looked up with find and skipped when absent.
  for (const Json& o : it->second["options"])
    for (const char* key : {"name", "description", "option_code", "option_group"})
      if (auto v = o.find(key); v != o.end() && lowerContains(showTextForm(*v), q)) return true;
  return false;
}

}  // namespace

// Takes just the machine part of each document, so stock, options and pictures are not in the
// storefront. All stores share one organization id; name, slug and texts differ.
std::optional<ShowStorefront> ShowDemoCatalog::storefront(const std::string& slug) {
  const DemoStore* store = storeFor(slug);
  if (!store) return std::nullopt;
  Json machines = Json::array();
  for (const char* p : store->products) machines.push_back(products().at(p)["machine"]);
  return ShowStorefront::fromJson({{"organization_id", "demo-northline"},
                                   {"organization_name", store->name},
                                   {"slug", store->slug},
                                   {"headline", store->headline},
                                   {"welcome", store->welcome},
                                   {"show_pricing", true},
                                   {"machines", machines}});
}

// Narrows the store's products by kind, then by search text, then by visible kinds. A filter that
// leaves nothing still gives a page, with no items; nullopt means an unknown store.
std::optional<ShowCatalogPage> ShowDemoCatalog::catalog(const std::string& slug,
                                                        const std::optional<std::string>& kind,
                                                        const std::optional<std::string>& search) {
  auto store = storefront(slug);
  if (!store) return std::nullopt;
  // A copy, because the categories further down need the store's unfiltered list.
  std::vector<ShowProduct> items = store->machines;
  auto keep = [&](auto pred) {
    std::erase_if(items, [&](const ShowProduct& p) { return !pred(p); });
  };
  // The search text goes in too, since it can switch the kind filter off: in ridgeline, kind
  // "part" with search "cab" finds the crew cab, which is a machine.
  if (auto code = showCatalogKindFilter(kind, search))
    keep([&](const ShowProduct& p) { return p.productKind == *code; });
  // A search of blanks trims to nothing and is treated as no search.
  std::string q = toLowerText(trimText(search.value_or("")));
  if (!q.empty()) keep([&](const ShowProduct& p) { return matches(p, q); });
  // One list serves the items, the categories and visibleKinds, so the three agree with each
  // other.
  const std::vector<std::string> visible = ShowWebsiteTabs::effective(Json());
  auto isVisible = [&](const ShowProduct& p) {
    return std::find(visible.begin(), visible.end(), p.productKind) != visible.end();
  };
  keep(isVisible);
  ShowCatalogPage page;
  // Goes over the whole store, so the categories stay the same while the shopper searches or
  // changes kind. There is one entry per product and repeats stay: northline gives Hydraulics
  // twice and Presses twice.
  for (const ShowProduct& p : store->machines)
    if (isVisible(p) && p.category && !p.category->empty()) page.categories.push_back(*p.category);
  // Counted before the list is moved away on the next line. The store is likewise moved last,
  // after its machines have been read.
  page.total = static_cast<std::int64_t>(items.size());
  page.items = std::move(items);
  page.storefront = std::move(*store);
  page.acceptsPayment = false;
  page.visibleKinds = visible;
  return page;
}

// Gives nullopt for an unknown store, an unknown product, or a product that this store doesn't
// list. The product slug may come in any case, so "Photo-Press" works.
std::optional<ShowProductDetail> ShowDemoCatalog::product(const std::string& slug,
                                                          const std::string& productSlug) {
  const DemoStore* store = storeFor(slug);
  if (!store) return std::nullopt;
  auto it = products().find(toLowerText(trimText(productSlug)));
  if (it == products().end()) return std::nullopt;
  // The map key is a std::string, so this compares text. It is what stops northline-hydraulics
  // from showing photo-press.
  if (std::none_of(store->products.begin(), store->products.end(),
                   [&](const char* p) { return it->first == p; }))
    return std::nullopt;
  // Works on a copy because the table is shared: photo-press opens under both northline and
  // northline-presses, each with its own name. The slug set here is the store's; the product's
  // slug stays inside the machine part.
  Json page = it->second;
  page["organization_id"] = "demo-northline";
  page["organization_name"] = store->name;
  page["slug"] = store->slug;
  page["show_pricing"] = true;
  return ShowProductDetail::fromJson(page);
}

}  // namespace app
