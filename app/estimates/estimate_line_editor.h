// The lines of the estimate editor and what the screen does with them: the pricebook and catalog
// they are picked from (with search texts made once a load), suggestions while typing, picks,
// install labour, adding and removing lines, and the totals. No widgets here, so the screen's
// line logic is tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/estimates/estimate_line_draft.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/csv_import/estimate_takeoff_import_service.h"
#include "base/clock.h"

namespace app {

// The organization's pricebook and active catalog parts as loaded, in their loaded order, with
// each one's searched text lower-cased once.
class EstimateLineCatalog {
 public:
  EstimateLineCatalog() = default;
  EstimateLineCatalog(std::vector<ServiceItem> pricebookItems, std::vector<PartsRow> catalogParts);

  const std::vector<ServiceItem>& pricebookItems() const { return items_; }
  const std::vector<PartsRow>& catalogParts() const { return parts_; }
  // "name category description" and "description part_number mfg_part_number", lower case.
  const std::vector<std::string>& itemTexts() const { return itemTexts_; }
  const std::vector<std::string>& partTexts() const { return partTexts_; }

  // What a part's row shows: its title, its part number ("" when none) and its stored price and
  // cost.
  struct PartFacts {
    std::string title;
    std::string partNumber;
    std::optional<double> price;
    std::optional<double> cost;
  };
  const std::vector<PartFacts>& partFacts() const { return partFacts_; }

  // The first loaded part with that id.
  const PartsRow* partById(std::int64_t id) const;

 private:
  std::vector<ServiceItem> items_;
  std::vector<PartsRow> parts_;
  std::vector<std::string> itemTexts_;
  std::vector<std::string> partTexts_;
  std::vector<PartFacts> partFacts_;
};

// One suggestion under a description: a pricebook item or a catalog part (pointing into the
// catalog it came from).
struct EstimateLineSuggestion {
  std::string title;
  std::string subtitle;
  Money price;
  const PartsRow* part = nullptr;
  const ServiceItem* item = nullptr;
};

inline constexpr std::size_t kMaxLineSuggestions = 8;

// Up to 8 suggestions for a line's description: pricebook items first (unless the line came from
// the pricebook), then parts (unless it came from the catalog). None under two characters.
std::vector<EstimateLineSuggestion> matchingSuggestions(const EstimateLineCatalog& catalog,
                                                        std::string_view description,
                                                        bool fromPricebook, bool fromCatalog,
                                                        Money defaultMarkup);

// A snack bar the screen shows after a line action.
struct EstimateLineNotice {
  std::string text;
  base::Duration duration = std::chrono::seconds(4);
};

// What a take-off added, and the rows it could not use, in their order.
struct EstimateTakeoffOutcome {
  std::vector<std::shared_ptr<EstimateLineDraft>> added;
  std::vector<TakeoffImportLine> skipped;
};
// "Takeoff: 1 line added, 2 skipped." / "Takeoff: 2 lines added."
std::string takeoffSummary(std::size_t added, std::size_t skipped);

// What the add-part sheet gave back: a blank line, a part or a pricebook item.
struct EstimatePartPick {
  std::optional<PartsRow> part;
  std::optional<ServiceItem> item;
};

class EstimateLineEditor {
 public:
  EstimateLineEditor();

  EstimateLines& lines() { return lines_; }
  const EstimateLines& lines() const { return lines_; }
  const std::shared_ptr<const EstimateLineCatalog>& catalog() const { return catalog_; }
  void setCatalog(std::vector<ServiceItem> pricebookItems, std::vector<PartsRow> catalogParts);

  Money defaultHourlyRate = Money::fromInt(85);
  Money defaultMarkupPercent;

  // Appends and returns the line.
  EstimateLineDraft& addLine(std::shared_ptr<EstimateLineDraft> line);
  // The add-labour dialog's texts: hours that are no number give 1, a blank description "Labor".
  EstimateLineDraft& addLaborLine(const std::string& hoursText, const std::string& description);
  EstimateLineDraft& addBlankPartLine();
  // The sheet's result: a blank part line, filled from the part or item when one was picked.
  std::optional<EstimateLineNotice> addPickedPart(const EstimatePartPick& pick);

  // Fill the line from a pick, then add the part's install labour.
  std::optional<EstimateLineNotice> applyPart(const PartsRow& part, EstimateLineDraft& line);
  std::optional<EstimateLineNotice> applyPricebookItem(const ServiceItem& item,
                                                       EstimateLineDraft& line);
  // For part lines only: appends the install labour of the part's process once, unless a labour
  // line already carries it; the notice says so, or (when asked) that there is no process.
  std::optional<EstimateLineNotice> attachProcessForLine(EstimateLineDraft& line,
                                                         const ServiceItem* preferred = nullptr,
                                                         bool notifyIfMissing = false);

  // The labour lines give way to one line per step, each an equal share of an hour (or to one
  // hour named after the pick when it has no steps); the other lines follow them.
  void applyQuickPick(const std::string& pick, const std::vector<std::string>& steps);
  // Every prep-charge line goes; the block's own comes back at the end when it has one.
  void replacePrepChargeLine(const std::optional<HostVehicleSpec>& resolvedBlock);
  // Part lines for the rows matched to a catalog part with a quantity, appended together; their
  // install labour follows them. The other rows are skipped.
  EstimateTakeoffOutcome addTakeoffLines(const std::vector<TakeoffImportLine>& takeoff);

  // The last line stays; false when nothing was removed.
  bool removeLine(std::size_t position);

  // Sums of quantity × price, unrounded: the lines that are not add-ons, and the add-ons.
  Money total() const;
  Money addOnTotal() const;
  // The lines to store: those with a description, in order.
  std::vector<DocumentLineInput> itemsToStore() const;

  static constexpr const char* kNoProcessMessage =
      "No install process linked to this part. Add book hours on the linked pricebook item "
      "(Finance → Pricebook), or tap Add labor.";

 private:
  EstimateLines lines_;
  std::shared_ptr<const EstimateLineCatalog> catalog_;
};

}  // namespace app
