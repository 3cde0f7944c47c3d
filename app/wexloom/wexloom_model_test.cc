/*
 * Checks the one-time initialisation of screen models, the change notice of a form field and the
 * life of a timer controller. The timer test moves a fake clock by hand, so elapsed times are
 * exact.
 */
#include "app/wexloom/wexloom_model.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct Screen {};

class CountingModel : public WexloomModel<Screen> {
 public:
  void initState(ui::BuildContext&) override { ++inits; }
  void dispose() override { disposed = true; }
  int inits = 0;
  bool disposed = false;
};

ui::BuildContext& fakeContext() {
  // The model base only passes the context on; the tests never read it.
  alignas(64) static char storage[64];
  return reinterpret_cast<ui::BuildContext&>(storage);
}

TEST(WexloomModelTest, EachOpeningBuildsAndInitialisesItsOwnModel) {
  auto first = createModel(fakeContext(), [] { return std::make_shared<CountingModel>(); });
  auto second = createModel(fakeContext(), [] { return std::make_shared<CountingModel>(); });
  EXPECT_NE(first, second);
  EXPECT_EQ(first->inits, 1);
  EXPECT_EQ(second->inits, 1);
  EXPECT_TRUE(first->initialised());
  // createModel has already set the flag, so this call must return before initState.
  first->initOnce(fakeContext());
  EXPECT_EQ(first->inits, 1);
}

TEST(WexloomModelTest, FormFieldControllerNotifiesOnChange) {
  FormFieldController<std::string> field;
  int calls = 0;
  field.addListener([&] { ++calls; });
  EXPECT_EQ(field.value(), std::nullopt);
  field.setValue("Open");
  // Setting an equal value must stay silent: two sets, one notification.
  field.setValue("Open");
  EXPECT_EQ(calls, 1);
}

TEST(WexloomModelTest, TimerControllerCountsOnTheClockAndStopsOnDispose) {
  base::FakeClock clock;
  WexloomTimerController controller;
  controller.timer().start();
  clock.advance(std::chrono::seconds(5));
  controller.timer().stop();
  // These five seconds pass while stopped and must not count. The next run adds 2, which makes 7
  // at dispose.
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(controller.timer().elapsed(), std::chrono::seconds(5));
  controller.timer().start();
  clock.advance(std::chrono::seconds(2));
  controller.dispose();
  clock.advance(std::chrono::seconds(9));
  EXPECT_FALSE(controller.timer().isRunning());
  EXPECT_EQ(controller.timer().elapsed(), std::chrono::seconds(7));
  // After dispose a start has no effect, while reset still clears the elapsed time.
  controller.timer().start();
  EXPECT_FALSE(controller.timer().isRunning());
  controller.timer().reset();
  EXPECT_EQ(controller.timer().elapsed(), base::Duration(0));
}

}  // namespace
}  // namespace app
