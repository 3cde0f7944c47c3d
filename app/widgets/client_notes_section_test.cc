// The client's notes headless: blank notes take no space; others show trimmed, selectable, and
// the copy button puts exactly that text on the clipboard with a short confirmation.
#include "app/widgets/client_notes_section.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

Finder key(const char* k) {
  return find::byKey(ValueKey(k));
}

// Puts the section in a scaffold, which the copy confirmation needs to appear in. The locale is a
// parameter so that one helper serves both languages.
void show(WidgetTester& t, std::optional<std::string> notes, Locale locale = {"en", "US"}) {
  t.pumpWidget(App({
      .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
      .locale = locale,
      .localizationsDelegates = AppLocalizations::delegates(),
      .home = Scaffold({.body = Column({.children = {make<ClientNotesSection>(std::move(notes))}})}),
  }));
  t.pump();
}

// Joins the texts found under a snack bar, and gives an empty string when no bar is up, so the
// same helper checks that it appears and that it goes. The cast relies on elements of kind "Text"
// being render elements with RawTextProps.
std::string snackText(WidgetTester& t) {
  std::string text;
  for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
    text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
  return text;
}

// Stored text reading "NULL" in either case, with or without spaces around it, counts as no notes.
// Both the card and its title must be absent.
TEST(ClientNotesSectionTest, BlankNotesTakeNoSpace) {
  for (const std::optional<std::string>& notes :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("   \n\t "), std::optional<std::string>("NULL"),
        std::optional<std::string>(" null ")}) {
    WidgetTester t;
    show(t, notes);
    EXPECT_FALSE(t.exists(key("client-notes"))) << notes.value_or("(none)");
    EXPECT_FALSE(t.exists(find::text("Notes")));
  }
}

// Trimming touches the ends alone: the line break between "4411" and "Dog" stays. Quotes, a
// backslash and an emoji must come through unchanged, and text that merely starts with "null" is
// still shown.
TEST(ClientNotesSectionTest, ShowsAndCopiesTheTrimmedNotesKeepingInnerLineBreaks) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"\n\n  Gate code 4411\nDog is friendly  \n\n", "Gate code 4411\nDog is friendly"},
      {"Say \"hi\" — 50% off_ C:\\path 🐕", "Say \"hi\" — 50% off_ C:\\path 🐕"},
      {"null-ish but not null", "null-ish but not null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WidgetTester t;
    show(t, std::string(c.stored));
    ASSERT_TRUE(t.exists(key("client-notes")));
    EXPECT_TRUE(t.exists(find::text("Notes")));
    const auto& text = t.props<RawTextProps>(key("client-notes-text"));
    EXPECT_EQ(text.text, c.shown);
    EXPECT_TRUE(text.selectable);
    t.tap(key("client-notes-copy"));
    t.pump();
    // Compared with the shown text rather than the stored one, so copying the untrimmed notes
    // would fail in the first case.
    EXPECT_EQ(t.clipboard().text, c.shown);
    EXPECT_EQ(snackText(t), "Notes copied");
    // The bar lasts one second. 1100 ms takes the clock past that, and settling lets its closing
    // animation finish before the check.
    t.pump(std::chrono::milliseconds(1100));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), "");
  }
}

TEST(ClientNotesSectionTest, SpanishLabels) {
  WidgetTester t;
  // Spanish with the US region, so the texts must be found by language and not by an exact match
  // of the pair.
  show(t, std::string("Portón azul"), Locale{"es", "US"});
  EXPECT_TRUE(t.exists(find::text("Notas")));
  t.tap(key("client-notes-copy"));
  t.pump();
  EXPECT_EQ(snackText(t), "Notas copiadas");
}

}  // namespace
}  // namespace app
