// The public booking page against the local backend, opened by a customer who is signed in
// nowhere: the rounds of reads between opening its address and the page with its open times.
#include "app/booking/online_booking_widget.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/widgets/booking_slot_picker.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using namespace ui;

class OnlineBookingBackendTest : public testing::OwnerBackendTest {
 protected:
  OnlineBookingBackendTest()
      : OwnerBackendTest({.tag = "booking-page", .organization = "Open Hours Co"}) {}
};

// The open times need only the page's address: they go out beside the page's own read.
TEST_F(OnlineBookingBackendTest, ThePageAndItsOpenTimesTakeOneRoundOfReads) {
  const std::string slug = "shop-" + value("select substr(md5(random()::text), 1, 10)");
  sql("update public.organizations set slug = $2, booking_timezone = 'UTC', "
      "portal_booking_enabled = true, booking_slot_minutes = 60, "
      "booking_default_duration_minutes = 60, booking_lead_hours = 0, booking_horizon_days = 30 "
      "where id = $1",
      {org_, slug});
  sql("insert into public.booking_availability_rules (organization_id, weekday, starts_at, "
      "ends_at) select $1, d, '00:00', '23:59' from generate_series(0, 6) d",
      {org_});
  // The customer is no one on this device.
  AuthService::instance().setOrganizationContext(std::nullopt);
  AuthService::instance().setCurrentUser(std::nullopt);
  SupaLoom::reinitialize(env_->anonKey, env_->url);

  WidgetTester t;
  t.clock().setUtcMicros(g_get_real_time());
  http::testing::ClientRounds rounds;
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<OnlineBookingWidget>(slug)}));
  const auto waiting = [&] {
    return t.exists(find::byKey(ValueKey("online-booking-loading"))) ||
           t.exists(find::byKey(ValueKey("online-booking-slots-loading")));
  };
  t.pumpUntil([&] { return !waiting(); }, "the page and its open times");
  EXPECT_TRUE(t.exists(find::text("Book with Open Hours Co")));
  EXPECT_TRUE(t.exists(find::byType<BookingSlotPicker>()));
  EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
}

}  // namespace
}  // namespace app
