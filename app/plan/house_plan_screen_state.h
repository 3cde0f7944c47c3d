// The house screen's state, shared by the screen shell and its Phases tab.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/models/flip_plan.h"
#include "app/plan/house_plan_screen.h"
#include "engine/core/controllers.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

enum class HouseView { list, board, timeline };

class HousePlanScreenState : public ui::State<HousePlanScreen> {
 public:
  void initState() override;
  void dispose() override;
  ui::Widget build(ui::BuildContext& context) override;

  // Shell (house_plan_screen.cc).
  ui::Task<> load();
  bool canEdit();
  base::Future<std::optional<double>> promptMoney(std::string title, std::optional<double> current);
  base::Future<std::optional<std::string>> prompt(std::string title, std::string hint);

  // Ops tab (house_ops_tab.cc): the builder sections, the site record and the two draw actions.
  ui::Widget opsTab(ui::BuildContext& context);
  ui::Task<> cycleDraw(HouseDrawRecord draw);
  ui::Task<> invoiceDraw(HouseDrawRecord draw);
  ui::Task<> editPermitNumber(HousePermitRecord permit);
  ui::Task<> setPermitStatus(HousePermitRecord permit, std::string status);
  ui::Task<> savePermit(HousePermitRecord permit);
  ui::Task<> cycleSelection(HouseSelectionRecord selection);
  ui::Task<> editSelection(HouseSelectionRecord selection);
  ui::Task<> scheduleInspection(HouseInspectionRecord inspection);
  ui::Task<> cycleInspection(HouseInspectionRecord inspection);
  ui::Task<> editLot();
  ui::Task<> addPunch();
  ui::Task<> togglePunch(HousePunch punch);
  ui::Task<> dailyClose();
  ui::Task<> addChangeOrder();
  ui::Task<> cycleChangeOrder(HouseChangeOrder order);
  // Drafts the draw's invoice under busy_ and reloads before clearing it; false when it did not
  // start (no homeowner, or another long action runs).
  ui::Task<bool> draftDrawInvoice(HouseDrawRecord draw);
  // The expandable cards open on the Ops tab, kept across reloads.
  std::shared_ptr<std::set<std::string>> opsOpen_ = std::make_shared<std::set<std::string>>();

  // Phases tab (house_phases_tab.cc).
  ui::Widget phasesTab(ui::BuildContext& context);
  ui::Task<> setPhaseStatus(HousePhaseRecord phase, std::string status);
  ui::Task<> editPhaseDates(HousePhaseRecord phase);
  ui::Task<> blockPhase(HousePhaseRecord phase);
  ui::Task<> editPhaseBudget(HousePhaseRecord phase);
  ui::Task<> editPhaseActual(HousePhaseRecord phase);
  ui::Task<> editCrew(HousePhaseRecord phase);
  ui::Task<> removePhase(HousePhaseRecord phase);
  ui::Task<> slipRemaining();
  ui::Task<> addPhase();
  ui::Task<> seed();

  // Money tab (house_money_tab.cc).
  struct MoneyFigure {
    std::string label;
    double amount = 0;
    bool warning = false;
  };
  struct BudgetCardModel {
    std::string title, note;
    double progress = 0;  // 0..1
    bool over = false;
    std::vector<MoneyFigure> figures;
  };
  static BudgetCardModel budgetCard(const HousePlanBundle& bundle);
  static std::string buyItemSubtitle(const HouseBuyItem& item);
  static std::string materialsAddedMessage(int count, double estimatedTotal);
  ui::Widget moneyTab(ui::BuildContext& context);
  ui::Widget buyItemRow(ui::BuildContext& context, const HouseBuyItem& item);
  ui::Task<> setBuyItemBought(HouseBuyItem item, bool bought);
  ui::Task<> deleteBuyItem(HouseBuyItem item);
  ui::Task<> addBuyItem();
  ui::Task<> editRehab();
  ui::Task<> sendBuyListToPurchasing();
  ui::Task<> sendBuyList();

 private:
  ui::Widget overviewTab(ui::BuildContext& context);
  ui::Widget homeownerCard(ui::BuildContext& context);
  ui::Widget sendBar(ui::BuildContext& context);
  ui::Widget phaseTile(ui::BuildContext& context, const HousePhaseRecord& phase);
  ui::Task<> pickHomeowner();
  ui::Task<> clearHomeowner();
  ui::Task<> openHomeowner();
  ui::Task<> publish();
  ui::Task<> sendToCrew();
  ui::Task<> layOut(HouseDay first, HousePlanTemplate plan);
  // Send to crew and lay out phases: the buttons wait meanwhile, a failure's text is shown.
  ui::Task<> longAction(std::function<ui::Task<>()> work);
  void showMessage(const std::string& text, base::Duration duration = std::chrono::seconds(4));
  // A message that stays until dismissed, with an action that opens the path.
  void showMessageOpening(const std::string& text, const std::string& actionLabel,
                          const std::string& path, base::Duration duration);
  // A tab's rows, built as they scroll into view: a long house costs no more per reload than a
  // short one.
  static ui::Widget tabList(std::vector<ui::Widget> rows, double rowExtent, double gap);
  static ui::Widget tabList(int count, std::function<ui::Widget(ui::BuildContext&, int)> row,
                            double rowExtent, double gap);

 public:
  std::optional<HousePlanBundle> bundle_;
  std::vector<TechniciansRow> crew_;
  // Why the last crew read failed; the crew sheet says it.
  std::optional<std::string> crewError_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> error_;
  HouseView view_ = HouseView::list;
  std::shared_ptr<ui::TabController> tabs_;

 private:
  // Only the load started last may set the state: an older one that ends later is dropped.
  std::uint64_t loadSeq_ = 0;
};

}  // namespace app
