// The house screen's state, shared by the screen shell and its Phases tab.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

 private:
  ui::Widget overviewTab(ui::BuildContext& context);
  ui::Widget homeownerCard(ui::BuildContext& context);
  ui::Widget sendBar(ui::BuildContext& context);
  ui::Widget notYetTab(ui::BuildContext& context, const std::string& name);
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
