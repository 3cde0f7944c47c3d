#include "app/pricebook/pricebook_screen.h"

#include "app/services/pricebook/pricebook_service.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

class PricebookScreenState : public ui::State<PricebookScreen> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::Text("Service Pricebook"); }
};

}  // namespace

PricebookScreen::PricebookScreen(PricebookService* service, PricebookPartsLoader loadParts,
                                 ui::Key key)
    : ui::StatefulWidget(std::move(key)), service(service), loadParts(std::move(loadParts)) {}

std::shared_ptr<ui::StateBase> PricebookScreen::createState() const {
  return std::make_shared<PricebookScreenState>();
}

}  // namespace app
