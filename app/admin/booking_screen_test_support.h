// What the online booking screen's tests do to it: taps and typing on keyed controls, scrolled
// into view first, and reading back fields and switches.
#pragma once

#include <string>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app::testing {

class BookingScreenDriver {
 public:
  explicit BookingScreenDriver(ui::WidgetTester& t) : t_(t) {}

  void tap(const std::string& key) {
    ui::Finder f = ui::find::byKey(ui::ValueKey(key));
    t_.ensureVisible(f);
    t_.tap(f);
    t_.pumpAndSettle();
  }
  void type(const std::string& key, const std::string& text) {
    ui::Finder f = ui::find::byKey(ui::ValueKey(key));
    t_.ensureVisible(f);
    t_.enterText(f, text);
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(ui::find::text(text)); }
  bool showsKey(const std::string& key) { return t_.exists(ui::find::byKey(ui::ValueKey(key))); }
  std::string fieldText(const std::string& key) {
    return t_.props<ui::EditableTextProps>(ui::find::byKey(ui::ValueKey(key))).text;
  }
  bool switchOn(const std::string& key) {
    ui::Finder below =
        ui::find::descendant(ui::find::byKey(ui::ValueKey(key)), ui::find::byKind("Toggle"));
    if (t_.exists(below)) return *t_.props<ui::ToggleProps>(below).value;
    return *t_.props<ui::ToggleProps>(ui::find::byKey(ui::ValueKey(key))).value;
  }

 private:
  ui::WidgetTester& t_;
};

}  // namespace app::testing
