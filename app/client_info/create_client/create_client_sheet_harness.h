// What the client form's screen tests share: the sheet opened from a page, its fields typed into
// and read, and the messages it shows.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/client_info/create_client/create_client_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app::testing {

// Opens the client form from a button, as a caller would, and lets a test type, tap and read by
// widget key. The form's outcome arrives in result_, which the opening coroutine fills once the
// sheet closes: an empty outer value means it is still open, an empty inner one that it closed
// without a client. A test therefore calls open() first, acts on the fields, and then either waits
// for the close or checks that no result came.
class ClientSheetTestBase : public ::testing::Test {
 protected:
  // Set once the sheet closed: its result then.
  using Result = std::optional<std::optional<GetClientsRow>>;

  static ui::Widget app(ui::Widget home) {
    return ui::App({
        .theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = std::move(home),
    });
  }
  // Takes its arguments by value and the result as a shared pointer, since it is suspended for as
  // long as the sheet is open.
  static base::Future<void> openSheet(ui::BuildContext& context,
                                      std::optional<GetClientRow> existing,
                                      std::optional<std::string> prefill,
                                      std::shared_ptr<Result> result) {
    *result = co_await CreateClientSheet::show(context, std::move(existing), std::move(prefill));
  }
  // Opens the sheet from a page's button and lets its opening settle.
  void open(ui::WidgetTester& t, std::optional<GetClientRow> existing = std::nullopt,
            std::optional<std::string> prefill = std::nullopt) {
    using namespace ui;
    t.pumpWidget(app(Builder({.builder = [this, existing, prefill](BuildContext& c) {
      // This context lies inside the App, so the sheet finds the navigator and the theme above it.
      BuildContext* ctx = &c;
      return Scaffold(
          {.body = ElevatedButton(
               {.key = ValueKey("open"),
                .onPressed = [this, ctx, existing,
                              prefill] { (void)openSheet(*ctx, existing, prefill, result_); },
                .child = Text("Open")})});
    }})));
    t.tap(find::byKey(ValueKey("open")));
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("sheet-save"))); }, "the sheet");
    t.pump(std::chrono::milliseconds(400));
  }
  // Reads the inner editable text, which is what the field holds after its formatter has run.
  static std::string fieldText(ui::WidgetTester& t, const char* key) {
    using namespace ui;
    return t
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }
  // The form scrolls, so a low field is brought into view before it is typed into.
  static void type(ui::WidgetTester& t, const char* key, const std::string& text) {
    t.ensureVisible(ui::find::byKey(ui::ValueKey(key)));
    t.enterText(ui::find::byKey(ui::ValueKey(key)), text);
  }
  static void tapOn(ui::WidgetTester& t, const char* key) {
    t.ensureVisible(ui::find::byKey(ui::ValueKey(key)));
    t.tap(ui::find::byKey(ui::ValueKey(key)));
  }
  // Needs no scrolling first: the button sits in the header above the scrolling part.
  static void save(ui::WidgetTester& t) { t.tap(ui::find::byKey(ui::ValueKey("sheet-save"))); }
  void waitForClose(ui::WidgetTester& t) {
    t.pumpUntil([&] { return result_->has_value(); }, "the sheet to close");
  }
  // Joins the texts of the messages on screen. Empty means none is showing, which lets tests wait
  // for one.
  static std::string snackText(ui::WidgetTester& t) {
    using namespace ui;
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  // A test that opens the sheet again needs a new holder, or the old result would look like the
  // new one.
  std::shared_ptr<Result> result_ = std::make_shared<Result>();
};

}  // namespace app::testing
