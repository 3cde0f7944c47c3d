#include "app/admin/time_card_screen.h"

#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

class TimeCardScreenState : public State<TimeCardScreen> {
 public:
  Widget build(BuildContext&) override { return Center(Text("Time card")); }
};

}  // namespace

TimeCardScreen::TimeCardScreen(TimeCardScreenActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> TimeCardScreen::createState() const {
  return std::make_shared<TimeCardScreenState>();
}

}  // namespace app
