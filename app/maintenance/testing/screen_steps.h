// Steps the maintenance screens' headless tests share: finding by key, a field's text, choosing
// from a drop-down or a menu, and letting a message time out.
#pragma once

#include <chrono>
#include <string>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/text_field.h"

namespace app::testing {

inline ui::Finder keyed(const std::string& key) {
  return ui::find::byKey(ui::ValueKey(key));
}

inline std::string fieldText(ui::WidgetTester& t, const std::string& key) {
  return t
      .props<ui::EditableTextProps>(
          ui::find::descendant(keyed(key), ui::find::byKind("EditableText")))
      .text;
}

// Opens the drop-down or menu button with that key and picks the entry shown with that text.
inline void choose(ui::WidgetTester& t, const std::string& key, const std::string& entry) {
  t.tap(keyed(key));
  t.pumpAndSettle();
  t.tap(ui::find::text(entry).last());
  t.pumpAndSettle();
}

// Messages stay 4 seconds; the next one shows only after.
inline void messageGone(ui::WidgetTester& t) {
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
}

}  // namespace app::testing
