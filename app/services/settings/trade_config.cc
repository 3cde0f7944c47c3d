/*
 * Answers questions about trades from two fixed tables: a catalog of trades, and a list of steps
 * for particular job titles. Both tables are built on first use and then only read, so the lists
 * handed out by reference stay valid and the calls may come in any order. A trade key is looked up
 * exactly as given, while a job title or pick is trimmed and lowercased before it is compared.
 * Unknown input is not an error: a key falls back to the general trade, a title without steps of
 * its own to its trade's task chips, and a title that fits no trade gives an empty optional.
 */
#include "app/services/settings/trade_config.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace app {
namespace {

// One catalog entry. The fields are filled by position in the table below, so changing their order
// here would silently swap picks and taskChips, which have the same type.
struct Trade {
  // Compared byte for byte, case included: "hvac" is found, "HVAC" is not. It must be unique,
  // since a second entry with the same key could not be reached by a lookup.
  std::string key;
  // The text for people, which also decides the place of the trade in sortedKeys.
  std::string label;
  // These do two jobs: they are the default picks, and inferTradeFromTitle matches titles against
  // them. A new pick can therefore change which trade a title leads to. None may be empty, because
  // an empty string is found in every title and the search would stop there.
  std::vector<std::string> picks;
  // The steps tasksForJobPick falls back to when a job title has none of its own in pickSteps.
  std::vector<std::string> taskChips;
};

// Catalog order: lookups scan it, first match wins.
const std::vector<Trade>& trades() {
  // "general" has to stay first, because tradeOrGeneral takes the front entry as its fallback. The
  // order of the rest matters too: inferTradeFromTitle stops at the first trade that fits, so
  // moving an entry can change its answers. The table is a constant static, so pointers and
  // references into it hold until the program ends.
  static const std::vector<Trade> kTrades = {
      {"general",
       "Jack of All Trades (General)",
       {"General Service", "Consultation", "Repair", "Installation", "Inspection", "Maintenance",
        "Emergency", "Estimate"},
       {"Inspect", "Diagnose", "Repair", "Replace", "Test", "Cleanup", "Customer walkthrough"}},
      {"automotive",
       "Automotive / Mechanic",
       {"Oil Change", "Brake Service", "Tire Rotation", "Diagnostic Check", "AC Tune-Up",
        "Tire Replacement", "Battery Replacement", "Alignment", "Transmission Service",
        "Engine Repair", "Suspension", "Exhaust"},
       {"Vehicle intake", "Drain fluids", "Replace filter", "Refill fluids", "Torque / reassemble",
        "Test drive", "Cleanup"}},
      {"hvac",
       "HVAC & Refrigeration",
       {"AC Tune-Up", "Furnace Service", "Filter Replacement", "Duct Cleaning",
        "Refrigerant Recharge", "New Installation", "Emergency Repair", "Thermostat Replace",
        "Heat Pump Service", "Inspection"},
       {"System inspection", "Filter check", "Electrical check", "Refrigerant check",
        "Repair / adjust", "System test", "Cleanup"}},
      {"plumbing",
       "Plumbing",
       {"Drain Cleaning", "Leak Repair", "Water Heater Service", "Pipe Replacement",
        "Fixture Install", "Sewer Line", "Backflow Test", "Water Softener", "Emergency"},
       {"Locate issue", "Shut off water", "Repair / replace", "Pressure test", "Restore water",
        "Cleanup"}},
      {"electrical",
       "Electrical",
       {"Panel Upgrade", "Outlet Install", "Lighting Install", "Ceiling Fan", "EV Charger Install",
        "Rewire", "Safety Inspection", "Generator Install", "Smoke Detector", "Emergency"},
       {"Power off / lockout", "Inspect / test", "Repair / install", "Restore power",
        "Verify circuits", "Cleanup"}},
      {"cleaning",
       "House / Commercial Cleaning",
       {"Regular Clean", "Deep Clean", "Move-In / Move-Out", "Window Cleaning", "Carpet Cleaning",
        "Pressure Wash", "Post-Construction", "Upholstery Clean", "Commercial Clean"},
       {"Dust / surfaces", "Vacuum", "Mop / floors", "Bathrooms", "Kitchen", "Final walkthrough"}},
      {"renovation",
       "Renovation & Construction",
       {"Protect & setup", "Demo", "Foundation", "Framing", "Rough plumbing", "Rough electrical",
        "HVAC", "Insulation", "Drywall", "Painting", "Flooring", "Cabinets", "Punch list",
        "Walkthrough", "Tile Work", "Countertops", "Trim / Molding"},
       {"Protect & setup", "Demolition", "Frame", "Rough-in", "Sheetrock", "Paint", "Flooring",
        "Electrical", "Plumbing", "Cleanup", "Punch list", "Walkthrough"}},
      {"landscaping",
       "Landscaping & Lawn Care",
       {"Lawn Mowing", "Hedge Trim", "Tree Service", "Mulching", "Fertilize", "Irrigation",
        "Sod Install", "Leaf Cleanup", "Snow Removal", "Aeration"},
       {"Site prep", "Mow / trim", "Plant / install", "Mulch / finish", "Cleanup"}},
      {"roofing",
       "Roofing",
       {"Roof Inspection", "Shingle Replacement", "Flat Roof", "Gutter Clean", "Gutter Replace",
        "Skylight Install", "Emergency Repair", "New Roof Install", "Flashing Repair"},
       {"Safety setup", "Tear-off", "Deck repair", "Underlayment", "Shingles / membrane",
        "Flashing", "Cleanup"}},
      {"manufacturer",
       "Manufacturing & Fabrication",
       {"DFM Review", "Off-line Proto", "Pilot Build", "Cutover", "Work Instructions",
        "Quality Pack", "Welding", "Wiring / Electrical", "Laser Cut", "Plasma Cut", "Assembly",
        "Hydraulic Service", "Quality Testing", "CNC Setup", "Calibration", "Fabrication",
        "Machining", "Packaging"},
       {"DFM review", "Off-line proto", "Pilot", "Setup", "Fabricate", "Assemble", "Weld / fasten",
        "QC check", "Work instructions", "Quality pack", "Cutover", "Pack"}},
      {"pest_control",
       "Pest Control",
       {"Inspection", "Ant Treatment", "Rodent Control", "Termite Treatment", "Bed Bug Treatment",
        "Mosquito Treatment", "Wasp / Bee Removal", "General Pest Service"},
       {"Inspect", "Identify pest", "Treat", "Seal entry points", "Customer briefing"}},
      {"locksmith",
       "Locksmith",
       {"Lock-Out Service", "Rekey", "New Lock Install", "Safe Open", "Deadbolt Install",
        "Key Duplication", "Smart Lock Install"},
       {"Assess lock", "Open / rekey", "Install hardware", "Test operation", "Provide keys"}},
      {"appliance_repair",
       "Appliance Repair",
       {"Refrigerator Repair", "Washer Repair", "Dryer Repair", "Dishwasher Repair",
        "Oven / Range Repair", "Microwave Repair", "Garbage Disposal", "Ice Maker"},
       {"Diagnose", "Order / stage parts", "Repair / replace", "Test cycle", "Cleanup"}},
      {"painting",
       "Painting",
       {"Interior Paint", "Exterior Paint", "Trim & Baseboards", "Cabinet Refinishing",
        "Deck Stain", "Pressure Wash", "Drywall Repair", "Commercial Paint"},
       {"Prep / mask", "Prime", "Paint", "Trim", "Touch-up", "Cleanup"}},
      {"flooring",
       "Flooring",
       {"Hardwood Install", "LVP Install", "Tile Install", "Carpet Install", "Floor Refinish",
        "Subfloor Repair", "Grout & Caulk", "Floor Removal"},
       {"Remove old floor", "Subfloor prep", "Install", "Trim / transitions", "Cleanup"}},
      {"it_services",
       "IT Services & Tech Support",
       {"PC Repair", "Virus Removal", "Network Setup", "Data Recovery", "Server Maintenance",
        "Hardware Upgrade", "Software Install", "Security Audit", "Cloud Migration",
        "On-Site Support"},
       {"Diagnose", "Backup data", "Repair / configure", "Test", "Document"}},
  };
  return kTrades;
}

// Steps of well-known job titles, keyed by the title in lower case.
const std::vector<std::pair<std::string, std::vector<std::string>>>& pickSteps() {
  // The lookup lowercases and trims what it is given but takes these titles as they stand, so a
  // title written here with a capital or an outer space would never match. Titles are not tied to
  // a trade: "ac tune-up" is a pick of both automotive and hvac, and both get the same steps. A
  // pick need not appear here; "Fixture Install" does not, and gets its trade's chips.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kSteps = {
      {"oil change",
       {"Vehicle intake / mileage", "Drain engine oil", "Replace oil filter", "Refill oil to spec",
        "Check other fluids", "Reset oil light", "Next oil change due", "Cleanup"}},
      {"brake service",
       {"Inspect pads / rotors", "Replace pads", "Resurface / replace rotors", "Bleed brakes",
        "Road test", "Cleanup"}},
      {"tire rotation",
       {"Inspect tread / pressure", "Rotate tires", "Torque lug nuts", "Recheck pressure"}},
      {"diagnostic check",
       {"Scan codes", "Road test", "Inspect related systems", "Document findings",
        "Review with customer"}},
      {"ac tune-up",
       {"Inspect system", "Check refrigerant", "Clean coils / filter", "Test cooling", "Cleanup"}},
      {"tire replacement",
       {"Remove wheels", "Mount / balance tires", "Install wheels", "Torque lug nuts",
        "Recheck pressure"}},
      {"battery replacement",
       {"Test battery / charging", "Remove old battery", "Install new battery",
        "Verify electronics"}},
      {"alignment",
       {"Inspect suspension / tires", "Measure alignment", "Adjust to spec", "Road test"}},
      {"transmission service",
       {"Check fluid level / condition", "Drain transmission fluid", "Replace filter / pan gasket",
        "Refill to spec", "Road test / shift quality", "Cleanup"}},
      {"engine repair",
       {"Confirm complaint / codes", "Diagnose root cause", "Remove / repair components",
        "Reassemble to torque specs", "Verify no leaks", "Road test", "Cleanup"}},
      {"suspension",
       {"Inspect shocks / struts / bushings", "Replace worn components", "Torque fasteners",
        "Check alignment need", "Road test", "Cleanup"}},
      {"exhaust",
       {"Inspect exhaust system", "Replace muffler / pipes / gaskets", "Check for leaks",
        "Road test", "Cleanup"}},
      {"drain cleaning", {"Locate blockage", "Cable / jet line", "Flush & verify flow", "Cleanup"}},
      {"leak repair",
       {"Locate leak", "Shut off water", "Repair / replace", "Pressure test", "Cleanup"}},
      {"panel upgrade",
       {"Power off / lockout", "Remove old panel", "Install new panel", "Land circuits",
        "Restore power & test"}},
      {"regular clean",
       {"Dust surfaces", "Vacuum", "Mop floors", "Bathrooms", "Kitchen", "Final check"}},
      {"deep clean",
       {"Appliance detail", "Baseboards / vents", "Bathrooms deep clean", "Floors",
        "Windows / glass", "Final walkthrough"}},
      {"protect & setup",
       {"Walk the homeowner through the plan", "Floor and furniture protection",
        "Set dumpster and restroom", "Photo existing conditions"}},
      {"foundation", {"Footings", "Walls / slab", "Waterproof and backfill"}},
      {"rough plumbing",
       {"Layout new supply / drain", "Rough-in baths and kitchen", "Pressure test"}},
      {"rough electrical",
       {"Panel / circuit plan", "Rough new boxes and runs", "Inspect / photos"}},
      {"punch list", {"Walk the house", "Fix nicks and misses", "Final clean"}},
      {"walkthrough",
       {"Walk with the homeowner", "Confirm punch items closed", "Hand off keys / docs"}},
      {"dfm review",
       {"Review customer process", "Mark keep-the-line-running notes", "List DFM changes",
        "Attach eBOM / drawings"}},
      {"off-line proto",
       {"Build beside production", "Prove the revision off-line", "Record deviations",
        "Do not stop the running line"}},
      {"pilot build",
       {"Shadow / first-article", "Keep old revision runnable", "Capture quality results",
        "Ready the cutover pack"}},
      {"cutover",
       {"Confirm proto and pilot done", "Production BOM attached", "Line-stop window in writing",
        "Customer signed the package"}},
      {"work instructions",
       {"Write the shop packet", "Photo each step", "Attach to the assembly BOM",
        "Walk the cell through it"}},
      {"quality pack",
       {"Inspection checklist", "First-article results", "Sign-off sheet", "Attach quality docs"}},
  };
  return kSteps;
}

// Gives a pointer into the catalog, or null for an unknown key, so that each caller can choose its
// own fallback: labelFor uses a fixed word, tradeOrGeneral the general entry.
const Trade* findTrade(const std::string& key) {
  for (const auto& t : trades())
    if (t.key == key) return &t;
  return nullptr;
}

// Never fails, as long as the catalog holds at least one entry. The reference points into the
// static table, which is what lets picksFor and taskChipsFor return references in turn.
const Trade& tradeOrGeneral(const std::string& key) {
  const Trade* t = findTrade(key);
  return t ? *t : trades().front();
}

// Works on a copy, byte by byte: "AC Tune-Up" becomes "ac tune-up". It is meant for comparing, not
// for display.
std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for bytes above 127, hence the cast to unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Narrows the half-open range [b, e) from both ends. For " Oil " b goes to 1 and e to 4, and
// substr(1, 3) gives "Oil". Spaces inside the text are kept.
std::string trim(const std::string& s) {
  // The test b < e comes before s[b] is read, so an empty text is never indexed. Text of nothing
  // but spaces ends with b equal to e and gives an empty string.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Sorts pointers to the entries rather than the catalog itself, whose order the lookups depend on.
std::vector<std::string> TradeConfig::sortedKeys() {
  std::vector<const Trade*> order;
  for (const auto& t : trades()) order.push_back(&t);
  // Byte order of UTF-8 labels is code-point order, which matches code units for these labels.
  std::stable_sort(order.begin(), order.end(), [](const Trade* a, const Trade* b) {
    // Puts "general" ahead of every other key whatever its label. When both sides are "general"
    // the answer must be false, since std::stable_sort needs an ordering in which nothing comes
    // before itself.
    if (a->key == "general" || b->key == "general")
      return a->key == "general" && b->key != "general";
    // Capitals come before small letters in byte order, so "HVAC & Refrigeration" is placed before
    // "House / Commercial Cleaning": 'V' is less than 'o'.
    return a->label < b->label;
  });
  std::vector<std::string> keys;
  for (const auto* t : order) keys.push_back(t->key);
  return keys;
}

// The fallback word is not the general trade's own label: "general" gives "Jack of All Trades
// (General)", while an unknown key gives plain "General".
std::string TradeConfig::labelFor(const std::string& key) {
  const Trade* t = findTrade(key);
  return t ? t->label : "General";
}

// An unknown key gets a usable list instead of an empty one, so a caller cannot tell from the
// result that the key was unknown.
const std::vector<std::string>& TradeConfig::picksFor(const std::string& key) {
  return tradeOrGeneral(key).picks;
}

const std::vector<std::string>& TradeConfig::taskChipsFor(const std::string& key) {
  return tradeOrGeneral(key).taskChips;
}

// The steps of a title win over the trade: " Oil Change " becomes "oil change" and gives its eight
// steps whatever trade is passed. "Fixture Install" with "plumbing" has no entry and gives the six
// plumbing chips. Only a whole title counts here, unlike the partial matching in
// inferTradeFromTitle.
std::vector<std::string> TradeConfig::tasksForJobPick(const std::string& pick,
                                                      const std::string& trade) {
  const std::string key = lower(trim(pick));
  for (const auto& [title, steps] : pickSteps())
    if (title == key) return steps;
  return taskChipsFor(trade);
}

// Goes through the trades in catalog order and returns at the first pick that fits, not at the
// best one. "Oil change" fits no general pick and then equals an automotive one, so it gives
// "automotive". "Brake repair" contains the general pick "Repair" and gives "general" before
// automotive is looked at.
std::optional<std::string> TradeConfig::inferTradeFromTitle(
    const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  const std::string t = lower(trim(*title));
  // An empty string is found inside any text, so without this test a blank title would fit the
  // very first pick and come out as "general".
  if (t.empty()) return std::nullopt;
  for (const auto& trade : trades()) {
    for (const auto& pick : trade.picks) {
      const std::string p = lower(pick);
      // The two searches cover a title longer than the pick and one shorter than it: "oil change
      // for van" contains "oil change", and "duct" is contained in "duct cleaning". They compare
      // characters, not words, so a very short title can fit in the middle of a word.
      if (p == t || t.find(p) != std::string::npos || p.find(t) != std::string::npos)
        return trade.key;
    }
  }
  return std::nullopt;
}

}  // namespace app
