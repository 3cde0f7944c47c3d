// The notes card headless with its reads and writes played by the test: which body it opens on,
// the one backend fetch and the user's typing that beats it, host updates, copying, read-only
// mode and saves that fail before anything is written.
#include "app/widgets/job_notes_card.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using Notes = std::pair<std::optional<std::string>, std::optional<std::string>>;

// What the host hands the card; changing it and pumping rebuilds the card with new inputs.
struct Host {
  // The key in show() is built from this id, so keeping it unchanged across rebuilds is what keeps
  // the same card state.
  std::string jobId = "JOB007";
  std::optional<std::string> access;
  std::optional<std::string> dispatcher;
  bool readOnly = false;
};

// Fixture that answers the card's backend fetch and local write itself. The test decides when the
// fetch returns by completing fetch_, and changes host_ followed by rebuild() to play a host with
// new notes.
class JobNotesCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = JobNotesCardServices::overrides();
    s.hydrateNotes = [this](std::string id) {
      // Records the id before handing out the pending future, so a test can count the fetches even
      // when none is ever answered.
      fetched_.push_back(id);
      return fetch_->future();
    };
    s.updateJobNotes = [this](std::optional<std::string> a, std::optional<std::string> d,
                              std::string) {
      written_.push_back({a, d});
      // Zero changed rows means that a save reaching this point would be refused; written_ shows
      // whether one got that far.
      return base::Future<int>::ready(0);
    };
  }
  void TearDown() override { JobNotesCardServices::overrides() = {}; }

  void show(WidgetTester& t) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold(
            {.body = StatefulBuilder({.builder =
                                          [this](BuildContext&, const StateSetter& set) {
                                            // Kept so that rebuild() can run this builder again
                                            // from outside the widget tree.
                                            setHost_ = set;
                                            return jobNotesCard(
                                                {.key = ValueKey("job-notes-" + host_.jobId),
                                                 .jobId = host_.jobId,
                                                 .accessNotes = host_.access,
                                                 .dispatcherNotes = host_.dispatcher,
                                                 .onSaved =
                                                     [this](auto a, auto d) {
                                                       saved_.push_back({a, d});
                                                     },
                                                 .readOnly = host_.readOnly});
                                          }})}),
    }));
    t.pump();
  }
  // The host rebuilds with what host_ now holds; the card stays the same card.
  void rebuild(WidgetTester& t) {
    // The callback is empty because host_ was changed beforehand; calling the setter is what makes
    // the builder read it again.
    setHost_([] {});
    t.pump();
  }

  static bool editing(WidgetTester& t) { return t.exists(find::byKey(ValueKey("job-notes-save"))); }
  static std::string field(WidgetTester& t, const char* key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  Host host_;
  StateSetter setHost_;
  // Not completed unless a test does so, which leaves the card waiting for its fetch.
  std::shared_ptr<base::Completer<HydratedNotes>> fetch_ =
      std::make_shared<base::Completer<HydratedNotes>>();
  std::vector<std::string> fetched_;
  std::vector<Notes> saved_;
  std::vector<Notes> written_;
};

// Table of starting inputs with the expected body. Notes made of white space count as no notes,
// and a card without notes opens its editor and fetches once unless it is read-only, when it shows
// the empty text and does not fetch.
TEST_F(JobNotesCardTest, OpensOnTheBodyItsNotesAndAccessCall) {
  struct Case {
    const char* name;
    std::optional<std::string> access, dispatcher;
    bool readOnly;
    bool editor, empty, fetches;
  } cases[] = {
      {"notes", "Gate 4411", std::nullopt, false, false, false, false},
      {"no notes", std::nullopt, std::nullopt, false, true, false, true},
      {"only spaces", "   ", " \n ", false, true, false, true},
      {"read-only without notes", std::nullopt, std::nullopt, true, false, true, false},
      {"read-only with notes", std::nullopt, "Call first", true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the ids recorded by the previous case have to go before
    // counting again.
    fetched_.clear();
    host_ = {.access = c.access, .dispatcher = c.dispatcher, .readOnly = c.readOnly};
    WidgetTester t;
    show(t);
    EXPECT_EQ(editing(t), c.editor);
    EXPECT_EQ(t.exists(find::text("Add access codes, entry info, or job notes")), c.empty);
    EXPECT_EQ(fetched_.size(), c.fetches ? 1u : 0u);
    // An editor that opened by itself has nothing to return to.
    if (c.editor && !c.access && !c.dispatcher)
      EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-notes-cancel"))));
    // The button that opens the editor belongs to the text view of an editable card, so it is
    // missing in read-only mode and while the editor is already open.
    EXPECT_EQ(t.exists(find::byKey(ValueKey("job-notes-open"))), !c.readOnly && !c.editor);
    if (c.readOnly && c.empty) {
      // Tapping the empty text must not open an editor on a read-only card.
      t.tap(find::byKey(ValueKey("job-notes-empty")));
      EXPECT_FALSE(editing(t));
    }
  }
}

// The fetch finds one of the two notes. That is enough to close the editor that opened by itself,
// and the host receives both values as if they had been saved.
TEST_F(JobNotesCardTest, FetchedNotesCloseTheEditorAndReachTheHost) {
  WidgetTester t;
  show(t);
  ASSERT_TRUE(editing(t));
  fetch_->complete({.access = std::nullopt, .dispatcher = "Dog in yard"});
  t.pump();
  t.pump();
  EXPECT_FALSE(editing(t));
  EXPECT_TRUE(t.exists(find::text("Dog in yard")));
  // The missing note gets no text block at all, not an empty one.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-notes-access-text"))));
  EXPECT_EQ(saved_, (std::vector<Notes>{{std::nullopt, "Dog in yard"}}));
}

// Once the user has typed, a late answer is dropped as a whole: the untouched dispatcher field
// stays empty too, and the host is not told.
TEST_F(JobNotesCardTest, TypingBeforeTheFetchReturnsKeepsTheText) {
  WidgetTester t;
  show(t);
  t.enterText(find::byKey(ValueKey("job-notes-access-field")), "Code 1234");
  fetch_->complete({.access = "Old gate code", .dispatcher = "Old notes"});
  t.pump();
  t.pump();
  EXPECT_TRUE(editing(t));
  EXPECT_EQ(field(t, "job-notes-access-field"), "Code 1234");
  EXPECT_EQ(field(t, "job-notes-dispatcher-field"), "");
  EXPECT_TRUE(saved_.empty());
}

// Walks one card through a host update while showing text, one while the user edits, and a cancel.
// The order matters, as each step starts from what the one before left.
TEST_F(JobNotesCardTest, HostUpdatesReplaceOnlyWhatChangedUnlessTheUserIsEditing) {
  host_ = {.access = "Gate 1", .dispatcher = "Call first"};
  WidgetTester t;
  show(t);
  host_.access = "Gate 2";
  rebuild(t);
  EXPECT_TRUE(t.exists(find::text("Gate 2")));
  EXPECT_TRUE(t.exists(find::text("Call first")));

  // An editor the user opened keeps the user's text.
  t.tap(find::byKey(ValueKey("job-notes-open")));
  ASSERT_TRUE(editing(t));
  host_.dispatcher = "From the office";
  rebuild(t);
  // The host now holds "From the office", but the open editor still shows the note it was opened
  // with.
  EXPECT_EQ(field(t, "job-notes-dispatcher-field"), "Call first");

  // Cancel goes back to what the host holds now.
  t.tap(find::byKey(ValueKey("job-notes-cancel")));
  EXPECT_FALSE(editing(t));
  // Cancel must not bring back "Call first", the value from before the update.
  EXPECT_TRUE(t.exists(find::text("From the office")));
}

// Here the editor is open because there were no notes, not because the user asked for it, so a
// note arriving from the host replaces it with the text view.
TEST_F(JobNotesCardTest, NotesFromTheHostCloseAnEditorThatOpenedByItself) {
  WidgetTester t;
  show(t);
  ASSERT_TRUE(editing(t));
  host_.access = "Key under the mat";
  rebuild(t);
  EXPECT_FALSE(editing(t));
  EXPECT_TRUE(t.exists(find::text("Key under the mat")));
}

TEST_F(JobNotesCardTest, CopyPutsTheTrimmedTextOnTheClipboard) {
  // The spaces and the newline around the note are there to show that the clipboard gets trimmed
  // text.
  host_ = {.access = "Gate 4411", .dispatcher = "  Bring the long ladder.\n"};
  WidgetTester t;
  show(t);
  t.tap(find::byKey(ValueKey("job-notes-dispatcher-copy")));
  t.pump();
  EXPECT_EQ(t.clipboard().text, "Bring the long ladder.");
  EXPECT_EQ(snackText(t), "Job notes copied");
  // Moves the test clock past the message's display time, then lets the closing animation finish.
  t.pump(std::chrono::milliseconds(1500));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "");
}

// A job id of spaces counts as none. The empty written_ shows that the save stops before the local
// write and is not refused because of its result.
TEST_F(JobNotesCardTest, WithoutAJobIdASaveWritesNothingAndKeepsTheEditor) {
  host_ = {.jobId = "  "};
  WidgetTester t;
  show(t);
  t.enterText(find::byKey(ValueKey("job-notes-access-field")), "Gate 9");
  t.tap(find::byKey(ValueKey("job-notes-save")));
  t.pump();
  EXPECT_EQ(snackText(t), "Could not save notes");
  EXPECT_TRUE(editing(t));
  EXPECT_EQ(field(t, "job-notes-access-field"), "Gate 9");
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(saved_.empty());
}

}  // namespace
}  // namespace app
