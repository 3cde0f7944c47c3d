#include "app/inventory/part_suppliers_sheet.h"

#include <map>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

namespace {

struct SupplierLine {
  std::string title, subtitle;
};

class PartSuppliersSheetWidget : public StatefulWidget {
 public:
  PartSuppliersSheetWidget(std::int64_t partId, std::optional<std::string> partNumber)
      : partId(partId), partNumber(std::move(partNumber)) {}
  std::int64_t partId;
  std::optional<std::string> partNumber;
  std::shared_ptr<StateBase> createState() const override;
};

class PartSuppliersSheetState : public State<PartSuppliersSheetWidget> {
 public:
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& w = widget();
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();
    std::vector<Widget> children = {
        Text(w.partNumber ? "Suppliers · " + *w.partNumber : "Part #" + std::to_string(w.partId),
             {.style = theme.titleLarge()}),
        Text("A part can have more than one approved supplier. Preferred is the one the next "
             "purchase starts with.",
             {.style = secondary}),
    };
    if (loading_) {
      children.push_back(Center(CircularProgressIndicator()));
    } else if (lines_.empty()) {
      children.push_back(Text("No suppliers linked yet.", {.key = ValueKey("suppliers-none")}));
    } else {
      for (const auto& line : lines_)
        children.push_back(ListTile({.title = Text(line.title), .subtitle = Text(line.subtitle)}));
    }
    children.push_back(Text("Editing supplier links is not available yet.", {.style = secondary}));
    return sheetPanel(theme.secondaryBackground(), std::move(children));
  }

 private:
  Task<> load() {
    std::vector<SupplierLine> lines;
    try {
      const auto links = co_await PartSuppliersService::instance().getForPart(widget().partId);
      std::vector<base::Json> ids;
      for (const auto& link : links) ids.emplace_back(link.supplierId());
      std::map<std::int64_t, std::string> names;
      if (!ids.empty()) {
        for (const auto& s : co_await SupplierTable().queryRows(
                 [&ids](supabase::PostgrestQuery q) { return q.in("id", ids); }))
          if (s.supplierName()) names[s.id()] = *s.supplierName();
      }
      for (const auto& link : links) {
        const auto name = names.find(link.supplierId());
        const auto lead = link.leadTimeDays();
        lines.push_back(
            {name != names.end() ? name->second : "Supplier #" + std::to_string(link.supplierId()),
             std::string("Approved") + (link.preferred() == true ? " · Preferred" : "") +
                 " · Lead: " + (lead ? std::to_string(*lead) : "—") + " days"});
      }
    } catch (const std::exception&) {
      // The list shows no message of its own for a failed load.
    }
    setState([&] {
      lines_ = std::move(lines);
      loading_ = false;
    });
  }

  bool loading_ = true;
  std::vector<SupplierLine> lines_;
};

std::shared_ptr<StateBase> PartSuppliersSheetWidget::createState() const {
  return std::make_shared<PartSuppliersSheetState>();
}

}  // namespace

base::Future<void> PartSuppliersSheet::show(BuildContext& context, std::int64_t partId,
                                            std::optional<std::string> partNumber) {
  co_await showModalBottomSheet<bool>(
      context,
      {.builder = [partId, partNumber](BuildContext&) -> Widget {
         return makeModalSheetSafeArea(
             {.child = make<PartSuppliersSheetWidget>(partId, partNumber), .heightFactor = 0.92});
       },
       .isScrollControlled = true,
       .backgroundColor = Colors::transparent});
}

}  // namespace app
