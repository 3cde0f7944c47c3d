// The house screen's headless tests over the local backend: the screen opened through a router
// with the pages it leaves for, taps that wait for the reload, and light and dark pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app::testing {

using namespace ui;
using supabase::testing::wait;

// Tests name widgets by the string keys listed in the screen's header, so renaming one there
// breaks the lookups made through this helper.
inline Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Drives the real house screen against the backend inherited from HousePlanBackendTest. A test
// normally seeds rows with phase() and client(), calls open(), then acts through the tap helpers
// and reads the result back from the widget tree or, with column() and houseColumn(), from the
// database.
class HousePlanScreenTest : public HousePlanBackendTest {
 protected:
  HousePlanScreenTest() : HousePlanBackendTest("house-screen") {}

  // Only the house route builds the real screen. The other routes are stubs with one line of text
  // each, so a test can prove that the screen navigated by looking for that text.
  void open(const std::string& houseId) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Plan", "/plan",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Houses home")});
                    }},
                   {"HousePlan", "/plan/house/:houseId",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      // A route without the parameter gives the screen an empty id instead of
                      // dereferencing end().
                      const auto id = s.pathParameters.find("houseId");
                      return make<HousePlanScreen>(id == s.pathParameters.end() ? "" : id->second);
                    }},
                   {"ClientInfo", "/ClientInfo",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Client page")});
                    }},
                   {"Dispatch", "/dispatch",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Dispatch board")});
                    }},
                   {"PurchaseRequests", "/purchase-requests",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("Purchase requests")});
                    }}},
        .initialLocation = HousePlanScreen::pathFor(houseId)});
    show({1000, 900});
    settle();
  }
  // Mounts router_ in the app with both themes.
  void show(Size window) {
    t_.setWindowSize(window);
    // The navigator builder reads router_ through this when it runs, so router_ has to be set
    // before show() is called. ThemeMode::system makes the app follow the tester's brightness,
    // which picture() relies on to switch themes.
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = ThemeMode::system,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
  }
  void settle() {
    // The wait ends at once when the loading key is not in the tree. It therefore proves that no
    // spinner is left, but not that a reload has begun; waitForReload() checks that through the
    // request log.
    t_.pumpUntil([&] { return !t_.exists(keyed("house-loading")); }, "the house");
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  std::string textOf(const std::string& key) { return t_.props<RawTextProps>(keyed(key)).text; }
  // The words of a button, icons left out.
  std::string label(const std::string& key) {
    std::string out;
    // The pieces are joined in tree order with no separator, so two texts "Send" and "3" read as
    // "Send3".
    for (Element* e : t_.findAll(find::descendant(keyed(key), find::byKind("Text")))) {
      // Icons are drawn as glyphs from the private use area, which starts at U+E000, encoded in
      // UTF-8 as EE 80 80. A first byte of 0xEE or more is therefore skipped, while letters and
      // the en dash (first byte E2) pass. The cast matters because char may be signed, and a
      // negative byte would compare as less than 0xEE.
      const auto* props = static_cast<RenderElement*>(e)->propsAs<RawTextProps>();
      if (props && !props->text.empty() && static_cast<unsigned char>(props->text[0]) < 0xEE)
        out += props->text;
    }
    return out;
  }
  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  void tap(const std::string& key) {
    // Scrolls the target into the window before tapping. tapText() has no such step, so the text
    // it taps must already be in view.
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  void tapText(const std::string& text) {
    t_.tap(find::text(text));
    t_.pumpAndSettle();
  }
  // Taps and waits until the reload that follows the write has ended.
  void tapAndReload(const std::string& key) {
    // The mark is taken before the tap because tap() pumps until idle and the reload's request may
    // already be logged by then. A mark taken afterwards could miss it and wait for a request that
    // never comes.
    const std::size_t from = mark();
    tap(key);
    waitForReload(from);
  }
  void waitForReload(std::size_t from) {
    // The logged GET shows that the reload has started; settle() then waits for the page itself to
    // come to rest.
    t_.pumpUntil([&] { return requests(from, "GET", "houses?") > 0; }, "the reload");
    settle();
  }
  void openTab(const std::string& key) {
    tap(key);
    settle();
  }
  void type(const std::string& key, const std::string& text) {
    t_.enterText(keyed(key), text);
    t_.pump();
  }

  std::string phase(const std::string& houseId, const std::string& title, int sortOrder,
                    const std::string& status = "planned", const std::string& start = "",
                    const std::string& end = "") {
    // Writes the row straight to the database, bypassing the screen, and returns its id.
    // Parameters travel as text, hence the casts. An empty start or end becomes NULL through
    // nullif before the cast, since ''::date would be an error.
    return value(
        "insert into public.house_phases (house_id, organization_id, title, sort_order, status, "
        "start_date, end_date) values ($1::uuid, $2::uuid, $3, $4::int, $5, nullif($6, '')::date, "
        "nullif($7, '')::date) returning id::text",
        {houseId, org_, title, std::to_string(sortOrder), status, start, end});
  }
  std::string column(const std::string& phaseId, const std::string& name) {
    // A column name cannot be a bound parameter, so it is joined into the statement and must be a
    // plain column name written in the test. The cast to text lets dates, numbers and ids all be
    // compared as strings.
    return value("select " + name + "::text from public.house_phases where id = $1::uuid",
                 {phaseId});
  }
  std::string houseColumn(const std::string& houseId, const std::string& name) {
    return value("select " + name + "::text from public.houses where id = $1::uuid", {houseId});
  }
  std::string client(const std::string& first, const std::string& last,
                     const std::string& street = "", const std::string& city = "") {
    // The id is "cli_" plus 12 hex digits of a random hash, so a test can add several clients
    // without choosing ids. An empty street or city is stored as NULL.
    return value(
        "insert into public.clients (organization_id, client_id, first_name, last_name, street, "
        "city) values ($1::uuid, 'cli_' || substr(md5(random()::text), 1, 12), $2, $3, "
        "nullif($4, ''), nullif($5, '')) returning client_id",
        {org_, first, last, street, city});
  }
  // Holds the card, carries it to the column and lets go.
  void carry(const std::string& card, const std::string& column,
             const std::function<void()>& midway = {}) {
    // Scrolling comes first because it moves the card, and the rectangles below must match the
    // final layout. The column is not scrolled to, so it has to be laid out already.
    t_.ensureVisible(keyed(card));
    const Rect from = *globalRectOf(t_.findOne(keyed(card)));
    const Rect to = *globalRectOf(t_.findOne(keyed(column)));
    // The grip point lies just inside the card's top left corner, and the drop point is the centre
    // of the column.
    const Offset start{from.left + 20, from.top + 12};
    const Offset end{to.left + to.width / 2, to.top + to.height / 2};
    t_.sendPointer(keyed(card), {.type = PointerEventType::down, .position = start});
    // The pointer rests for 600 ms before moving, so the gesture is a long hold and not a tap or a
    // scroll.
    t_.pump(std::chrono::milliseconds(600));
    // Six equal steps along a straight line. For a horizontal distance of 300 the pointer moves 50
    // at a time and reaches the end on the sixth step. The callback runs after the fifth, at 250,
    // with the pointer still down, so a test can inspect the drag in progress.
    for (int i = 1; i <= 6; ++i) {
      t_.sendPointer(keyed(card), {.type = PointerEventType::move,
                                   .position = {start.dx + (end.dx - start.dx) * i / 6,
                                                start.dy + (end.dy - start.dy) * i / 6}});
      if (i == 5 && midway) midway();
    }
    t_.sendPointer(keyed(card), {.type = PointerEventType::up, .position = end});
    t_.pumpAndSettle();
  }
  // The screen as it stands, light and dark.
  void picture(const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    // An unset or empty variable falls back to the test framework's temporary folder.
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    // Dark comes first, so the tester is left in light mode for whatever the test does next.
    for (Brightness b : {Brightness::dark, Brightness::light}) {
      t_.setBrightness(b);
      t_.pump();
      const std::string path = folder + "/house-" + name + "-" +
                               (b == Brightness::dark ? "dark" : "light") + ".png";
      EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(path)) << path;
    }
  }
  static std::string ymd(const HouseDay& d) { return HouseBuilderInfo::dateStr(d).value_or(""); }

  // Members are destroyed in reverse order: this router pointer goes first, then the tester with
  // its widget tree, and the database last.
  testing::ManagedDatabase db_;
  WidgetTester t_;
  std::shared_ptr<Router> router_;
};

}  // namespace app::testing
