// A stand-in for the part form in tests of its duplicate warnings: the form's fields, a
// duplicates controller over them, its cards, buttons that open the compare and the save warning,
// and the save of an existing part in the form's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/inventory/part_duplicates.h"
#include "app/services/parts/part_catalog_service.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app::testing {

// The form's fields and messages, a duplicates controller over them, the cards and buttons that
// open what the form opens.
class StandInForm {
 public:
  explicit StandInForm(PartDuplicatesActions actions = {},
                       std::optional<std::string> partId = std::nullopt) {
    for (auto* c : {&f.barcode, &f.partNumber, &f.mfgPartNumber, &f.partType, &f.userDescription,
                    &f.description, &f.status, &f.location, &f.websiteUrl, &f.filePath, &f.quantity,
                    &f.unit, &f.cost})
      *c = ui::TextEditingController::create();
    duplicates = PartDuplicates::create(
        {.fields = f,
         .backendId = [this] { return backendId; },
         .partId = partId,
         .readOnly = [this] { return readOnly; },
         .showMessage = [this](const std::string& m) { messages.push_back(m); }},
        std::move(actions));
  }

  // The form is a page of its own; leave() puts another in its place, dialogs staying up.
  void pump(ui::WidgetTester& t) {
    shown_ = true;
    t.pumpWidget(ui::App(
        {.home = ui::StatefulBuilder({.builder = [this](ui::BuildContext&,
                                                        const ui::StateSetter& setState) {
           setShown_ = setState;
           if (!shown_) return ui::Scaffold({.body = ui::Text("Elsewhere")});
           return ui::Scaffold(
             {.body = ui::StatefulBuilder({.builder = [this](ui::BuildContext& c,
                                                            const ui::StateSetter&) {
                ui::BuildContext* context = &c;
                return ui::SingleChildScrollView(
                    {.child = ui::Column(
                         {.children = {PartDuplicateCards(duplicates),
                                       ui::TextButton({.key = ui::ValueKey("open-compare"),
                                                       .onPressed =
                                                           [this, context] {
                                                             base::unawaited(
                                                                 duplicates->openCompare(
                                                                     *context, compareOn));
                                                           },
                                                       .child = ui::Text("open")}),
                                       ui::TextButton({.key = ui::ValueKey("save"),
                                                       .onPressed =
                                                           [this, context] {
                                                             base::unawaited(duplicates->warnOnSave(
                                                                 *ui::askingState(*context).lock(), compareOn,
                                                                 [this]() -> base::Future<void> {
                                                                   ++forcedSaves;
                                                                   co_return;
                                                                 }));
                                                           },
                                                       .child = ui::Text("save")})}})});
              }})});
         }})}));
    t.pumpAndSettle();
  }
  void leave() {
    setShown_([&] { shown_ = false; });
  }

  // The save of an existing part: the edit, and only once it is stored the retirements a compare
  // asked for.
  base::Future<void> saveExisting(PartCatalogInput input, std::string key) {
    co_await duplicates->retireAfter(
        PartCatalogService::instance().updatePart(std::move(input), std::move(key)));
  }

  PartFormFields f;
  std::shared_ptr<PartDuplicates> duplicates;
  std::optional<std::int64_t> backendId;
  bool readOnly = false;
  std::vector<std::string> messages;
  std::vector<PartDuplicateMatch> compareOn;
  int forcedSaves = 0;

 private:
  bool shown_ = true;
  ui::StateSetter setShown_;
};

}  // namespace app::testing
