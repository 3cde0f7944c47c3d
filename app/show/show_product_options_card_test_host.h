// Stands in for the product editor around the options card: holds the list and reads it again
// whenever the card reports a change. Test-only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/show/show_product_options_card.h"
#include "engine/core/task.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app::testing {

// Holds plain pointers and owns neither the service nor the counter, so both must outlive the
// widget tree; the tests keep them in the fixture or use the service's instance.
struct OptionsCardHost : ui::StatefulWidget {
  OptionsCardHost(ShowStorefrontService* store, std::string productId, base::Json bomId,
                  int* changes)
      : store(store), productId(std::move(productId)), bomId(std::move(bomId)), changes(changes) {}
  ShowStorefrontService* store;
  std::string productId;
  base::Json bomId;
  int* changes;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class OptionsCardHostState : public ui::State<OptionsCardHost> {
 public:
  // The load is not waited for, so the first build has an empty list and the rows come with a
  // later one.
  void initState() override { (void)load(); }
  ui::Widget build(ui::BuildContext&) override {
    return ui::Scaffold(
        {.body = ui::SingleChildScrollView({.child = ui::make<ShowProductOptionsCard>(
                                                ShowProductOptionsCardProps{
                                                    .productId = widget().productId,
                                                    .assemblyBomId = widget().bomId,
                                                    .options = options_,
                                                    .onChanged =
                                                        [this] {
                                                          // Counted before the reload starts, so the count
                                                          // stands even if reading the list fails.
                                                          ++*widget().changes;
                                                          (void)load();
                                                        },
                                                    .service = widget().store})})});
  }

 private:
  ui::Task<> load() {
    // If the read fails, co_await throws and the line below is not reached, so the list shown so
    // far stays.
    auto rows = co_await widget().store->listOptionsOrFail(widget().productId);
    // The test may have replaced the tree while the rows were on their way. setState brings the
    // build that hands the new list to the card.
    if (mounted()) setState([&] { options_ = std::move(rows); });
  }
  std::vector<base::Json> options_;
};

// Defined after the state class, which make_shared needs complete, and inline because several test
// files include this header.
inline std::shared_ptr<ui::StateBase> OptionsCardHost::createState() const {
  return std::make_shared<OptionsCardHostState>();
}

}  // namespace app::testing
