/*
 * Turns picks, typed texts and imported rows into the line drafts of one estimate. A catalog holds
 * items and parts beside lower-cased search texts at the same indexes, and suggestions are found
 * by scanning those texts. The editor swaps in a new catalog on each load and shares ownership of
 * its lines. Part, pricebook and take-off fills all end in attachProcessForLine, which reads the
 * line just filled and appends install labour at the end of the list, so a line has to be filled
 * before that call. Totals and stored lines are computed from the drafts when asked for.
 */
#include "app/estimates/estimate_line_editor.h"

#include <utility>

#include "app/services/estimates/estimate_part_process.h"
#include "app/services/parts/parts_pricing.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

// The spaces keep neighbouring fields apart, so "ab" and "cd" are not found by "bc". The extra 2
// in the reserve is for them.
std::string joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size() + 2);
  out.append(a).append(" ").append(b).append(" ").append(c);
  return out;
}

// Queries and labour names both pass through here, so case and outer blanks never decide a match.
std::string lowerKey(std::string_view text) {
  return trimText(toLowerText(text));
}

}  // namespace

EstimateLineCatalog::EstimateLineCatalog(std::vector<ServiceItem> pricebookItems,
                                         std::vector<PartsRow> catalogParts)
    : items_(std::move(pricebookItems)), parts_(std::move(catalogParts)) {
  itemTexts_.reserve(items_.size());
  // The loops read the members because the parameters have been moved from. Texts and facts are
  // pushed in the same order as their rows; matchingSuggestions depends on equal indexes.
  for (const auto& item : items_)
    itemTexts_.push_back(
        toLowerText(joined(item.name, item.category, item.description.value_or(""))));
  partTexts_.reserve(parts_.size());
  partFacts_.reserve(parts_.size());
  for (const auto& part : parts_) {
    const std::string number = part.partNumber().value_or("");
    partTexts_.push_back(toLowerText(
        joined(part.description().value_or(""), number, part.mfgPartNumber().value_or(""))));
    partFacts_.push_back({catalogPartTitle(part), number, part.price(), part.cost()});
  }
}

// The pointer leads into this catalog's own vector, so it is good only while the catalog lives.
// Null means no loaded part has the id.
const PartsRow* EstimateLineCatalog::partById(std::int64_t id) const {
  for (const auto& part : parts_)
    if (part.id() == id) return &part;
  return nullptr;
}

std::vector<EstimateLineSuggestion> matchingSuggestions(const EstimateLineCatalog& catalog,
                                                        std::string_view description,
                                                        bool fromPricebook, bool fromCatalog,
                                                        Money defaultMarkup) {
  std::vector<EstimateLineSuggestion> out;
  const std::string query = lowerKey(description);
  // Characters are counted after trimming and as code points, so a single two-byte letter is still
  // too short.
  if (codePoints(query).size() < 2) return out;
  if (!fromPricebook) {
    const auto& texts = catalog.itemTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].find(query) == std::string::npos) continue;
      const ServiceItem& item = catalog.pricebookItems()[i];
      out.push_back({item.name, item.category, item.basePrice, nullptr, &item});
      // The cap is shared by both lists: eight pricebook hits return here and the parts are never
      // searched.
      if (out.size() == kMaxLineSuggestions) return out;
    }
  }
  if (!fromCatalog) {
    const auto& texts = catalog.partTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].find(query) == std::string::npos) continue;
      const auto& facts = catalog.partFacts()[i];
      out.push_back({facts.title, facts.partNumber.empty() ? "Inventory" : facts.partNumber,
                     PartsPricing::sellPrice(facts.price, facts.cost, defaultMarkup),
                     &catalog.catalogParts()[i], nullptr});
      if (out.size() == kMaxLineSuggestions) return out;
    }
  }
  return out;
}

std::string takeoffSummary(std::size_t added, std::size_t skipped) {
  std::string text =
      "Takeoff: " + std::to_string(added) + " line" + (added == 1 ? "" : "s") + " added";
  if (skipped > 0) text += ", " + std::to_string(skipped) + " skipped";
  return text + ".";
}

// Starting with an empty catalog lets the other methods dereference catalog_ before the first
// load.
EstimateLineEditor::EstimateLineEditor() : catalog_(std::make_shared<EstimateLineCatalog>()) {}

void EstimateLineEditor::setCatalog(std::vector<ServiceItem> pricebookItems,
                                    std::vector<PartsRow> catalogParts) {
  // A new object replaces the old one instead of changing it, so whoever still holds the old
  // pointer keeps valid items and parts.
  catalog_ =
      std::make_shared<EstimateLineCatalog>(std::move(pricebookItems), std::move(catalogParts));
}

// The reference is to the shared draft, not to the vector's slot, so it survives later appends.
EstimateLineDraft& EstimateLineEditor::addLine(std::shared_ptr<EstimateLineDraft> line) {
  lines_.push_back(std::move(line));
  return *lines_.back();
}

EstimateLineDraft& EstimateLineEditor::addLaborLine(const std::string& hoursText,
                                                    const std::string& description) {
  const Money hours = parseLineNumber(hoursText).value_or(Money::fromInt(1));
  const std::string text = trimText(description);
  return addLine(EstimateLineDraft::labor(hours, defaultHourlyRate, text.empty() ? "Labor" : text));
}

EstimateLineDraft& EstimateLineEditor::addBlankPartLine() {
  return addLine(EstimateLineDraft::part());
}

std::optional<EstimateLineNotice> EstimateLineEditor::addPickedPart(const EstimatePartPick& pick) {
  // Held by pointer so the line outlives a removal during the pick's own steps.
  auto line = EstimateLineDraft::part();
  // The line goes in before it is filled so that its install labour lands after it. If a pick held
  // both a part and an item, the part would win.
  addLine(line);
  if (pick.part) return applyPart(*pick.part, *line);
  if (pick.item) return applyPricebookItem(*pick.item, *line);
  return std::nullopt;
}

std::optional<EstimateLineNotice> EstimateLineEditor::applyPart(const PartsRow& part,
                                                                EstimateLineDraft& line) {
  line.applyPart(part, defaultMarkupPercent);
  return attachProcessForLine(line);
}

std::optional<EstimateLineNotice> EstimateLineEditor::applyPricebookItem(const ServiceItem& item,
                                                                         EstimateLineDraft& line) {
  // The catalog may be replaced by a later load; the item and part are copied first.
  const ServiceItem picked = item;
  // Holding this pointer keeps linked valid even if catalog_ is replaced during the call.
  const auto catalog = catalog_;
  const PartsRow* linked = picked.partId ? catalog->partById(*picked.partId) : nullptr;
  line.applyServiceItem(picked, linked, defaultHourlyRate, defaultMarkupPercent);
  return attachProcessForLine(line, &picked);
}

std::optional<EstimateLineNotice> EstimateLineEditor::attachProcessForLine(
    EstimateLineDraft& line, const ServiceItem* preferred, bool notifyIfMissing) {
  if (line.kind != EstimateLineKind::part) return std::nullopt;
  std::optional<ServiceItem> process;
  // The picked item serves as its own process only with hours above zero and a flat price.
  // Otherwise the process is looked up by the line's description and part id.
  if (preferred && preferred->laborHours && *preferred->laborHours > Money() &&
      preferred->unitType != ServiceUnitType::perHour) {
    process = *preferred;
  } else {
    process = EstimatePartProcess::find(line.descriptionController->text(), line.partId,
                                        catalog_->pricebookItems());
  }
  if (!process || !process->laborHours || *process->laborHours <= Money()) {
    if (!notifyIfMissing) return std::nullopt;
    return EstimateLineNotice{kNoProcessMessage, std::chrono::seconds(4)};
  }
  const std::string name = lowerKey(process->name);
  // This form matters for names with leading blanks: " Valve" gives "labor -  valve" here, with
  // two spaces, but "labor - valve" from the trimmed name.
  const std::string untrimmed = "labor - " + toLowerText(process->name);
  for (const auto& other : lines_) {
    if (other->kind != EstimateLineKind::labor) continue;
    // One labour line covers a process however many part lines lead to it; its hours are not
    // raised for a second part.
    if (other->serviceItemId == process->id) return std::nullopt;
    const std::string text = lowerKey(other->descriptionController->text());
    if (text == name || text == "labor - " + name || text == untrimmed) return std::nullopt;
  }
  const Money hours = *process->laborHours;
  // Only a per-hour process brings its own rate. A flat item at 400 with 1.25 hours is charged at
  // the default rate, since 400 is the price of the whole job.
  const Money rate = process->unitType == ServiceUnitType::perHour && process->basePrice > Money()
                         ? process->basePrice
                         : defaultHourlyRate;
  auto labor = EstimateLineDraft::labor(hours, rate, process->name);
  labor->serviceItemId = process->id;
  addLine(std::move(labor));
  return EstimateLineNotice{"Added install labor (" + formatLineQuantity(hours, 1) +
                            " hr) from pricebook: " + process->name};
}

void EstimateLineEditor::applyQuickPick(const std::string& pick,
                                        const std::vector<std::string>& steps) {
  EstimateLines rebuilt;
  if (steps.empty()) {
    rebuilt.push_back(EstimateLineDraft::labor(Money::fromInt(1), defaultHourlyRate, pick));
  } else {
    // The steps are not empty here, so the divisor is at least 1.
    const Money share = *Money::divide(Money::fromInt(1),
                                       Money::fromInt(static_cast<std::int64_t>(steps.size())), 2);
    for (const auto& step : steps)
      rebuilt.push_back(EstimateLineDraft::labor(share, defaultHourlyRate, step));
  }
  // Moving leaves null pointers in lines_ until the assignment below, so nothing may read the list
  // in between.
  for (auto& line : lines_)
    if (line->kind != EstimateLineKind::labor) rebuilt.push_back(std::move(line));
  lines_ = std::move(rebuilt);
}

void EstimateLineEditor::replacePrepChargeLine(
    const std::optional<HostVehicleSpec>& resolvedBlock) {
  // Lines are recognised by description alone, whatever their kind, so a matching line typed by
  // hand goes too.
  std::erase_if(lines_, [](const auto& line) {
    return HostVehicleSpec::isPrepChargeDescription(line->descriptionController->text());
  });
  if (!resolvedBlock) return;
  if (auto prep = resolvedBlock->prepChargeLine())
    addLine(EstimateLineDraft::part(prep->description, prep->quantity, prep->unitPrice));
}

EstimateTakeoffOutcome EstimateLineEditor::addTakeoffLines(
    const std::vector<TakeoffImportLine>& takeoff) {
  EstimateTakeoffOutcome outcome;
  for (const auto& row : takeoff) {
    if (row.error || !row.part || row.quantity <= Money()) {
      outcome.skipped.push_back(row);
      continue;
    }
    auto line = EstimateLineDraft::part();
    line->applyPart(*row.part, defaultMarkupPercent);
    line->qtyController->setText(formatLineQuantity(row.quantity, 2));
    if (row.unitPrice) {
      // The row's price has to be set before the markup is derived from it: 45 over a cost of 30
      // gives 50.
      line->unitPriceController->setText(row.unitPrice->toString(2));
      line->syncMarkupFromPrice();
    }
    // This comes after applyPart, which writes the part's own description.
    if (!row.description.empty()) line->descriptionController->setText(row.description);
    outcome.added.push_back(std::move(line));
  }
  // All part lines are appended before any labour is looked for, which keeps them together. The
  // drafts are shared with the outcome, not copied.
  for (const auto& line : outcome.added) lines_.push_back(line);
  for (const auto& line : outcome.added) (void)attachProcessForLine(*line);
  return outcome;
}

bool EstimateLineEditor::removeLine(std::size_t position) {
  if (lines_.size() <= 1 || position >= lines_.size()) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

Money EstimateLineEditor::total() const {
  Money sum;
  // The addition saturates, so huge amounts stay at the limit instead of wrapping. Lines without a
  // description count here although itemsToStore leaves them out.
  for (const auto& line : lines_)
    if (!line->isOptional) sum = saturatingAdd(sum, line->amount());
  return sum;
}

Money EstimateLineEditor::addOnTotal() const {
  Money sum;
  for (const auto& line : lines_)
    if (line->isOptional) sum = saturatingAdd(sum, line->amount());
  return sum;
}

std::vector<DocumentLineInput> EstimateLineEditor::itemsToStore() const {
  std::vector<DocumentLineInput> out;
  for (const auto& line : lines_)
    if (line->hasDescription()) out.push_back(line->toInput());
  return out;
}

}  // namespace app
