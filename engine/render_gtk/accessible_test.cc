// The painted window's accessible objects under the test X server: the engine's semantics as ATK
// objects (roles, names, states, actions, text and editable text, events), and the same tree as
// a screen reader walks it over AT-SPI.
#include "engine/render_gtk/accessible.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/builders.h"
#include "engine/core/semantics.h"
#include "engine/render_gtk/embedder.h"
#include "engine/render_gtk/testing/painted_window.h"
#include "engine/render_gtk/testing/atspi.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace ui::render_gtk {
namespace {

// Each test runs the same cycle: show() mounts a widget tree in a fresh window, find() picks
// objects out of its ATK tree, the test acts on them or on the app's state, and settle() lets
// frames and accessible updates catch up before the checks.
class AccessibleSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    window_.emplace(500, 400);
  }
  void TearDown() override { window_.reset(); }
  // One pass handles what is already pending without blocking, then draws the frame those events
  // may have scheduled. The 2 ms sleep keeps callers that loop on it from spinning.
  void turn() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (window_->embedder().binding().hasScheduledFrame()) window_->embedder().drawFrameNow();
    g_usleep(2000);
  }
  // Long enough for the accessible objects to catch up too (they follow at most ten times a
  // second).
  void settle() {
    // 150 ms leaves room for a full 100 ms update interval plus the frame before it. Turns keep
    // running throughout, since a plain sleep would let neither frames nor updates happen.
    const gint64 until = g_get_monotonic_time() + 150'000;
    while (g_get_monotonic_time() < until) turn();
  }
  void show(Widget body) {
    window_->embedder().run(App({.home = Scaffold({.body = std::move(body)})}));
    settle();
  }
  AtkObject* surface() {
    GtkWidget* area = window_->surface();
    return area ? gtk_widget_get_accessible(area) : nullptr;
  }
  // The first object at or below `at` with this role and name (a borrowed pointer).
  AtkObject* find(AtkRole role, const std::string& name, AtkObject* at = nullptr) {
    if (!at) at = surface();
    if (!at) return nullptr;
    // ATK may give a null name, which counts as empty here, so searching for "" finds unnamed
    // objects.
    const char* n = atk_object_get_name(at);
    if (atk_object_get_role(at) == role && name == (n ? n : "")) return at;
    for (int i = 0; i < atk_object_get_n_accessible_children(at); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(at, i);
      AtkObject* found = find(role, name, child);
      g_object_unref(child);  // the tree keeps its own reference
      if (found) return found;
    }
    return nullptr;
  }
  static bool hasState(AtkObject* object, AtkStateType state) {
    // ATK hands over a new reference to the set, so it is released once the answer is read.
    AtkStateSet* set = atk_object_ref_state_set(object);
    bool on = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return on;
  }

  // Optional so that the window is built only after GTK has initialised, and is torn down in
  // TearDown rather than with the fixture.
  std::optional<ui::testing::PaintedWindow> window_;
};

// Records the state changes and text edits an object announces.
struct Heard {
  // In order of arrival, one string each: a state is its name with + or -, as in "checked+", and
  // an edit is its kind, offset, length and text, as in "insert 8 3 org".
  std::vector<std::string> events;
  static void onState(AtkObject*, const gchar* name, gboolean on, gpointer self) {
    static_cast<Heard*>(self)->events.push_back(std::string(name) + (on ? "+" : "-"));
  }
  static void onInsert(AtkObject*, gint at, gint length, const gchar* text, gpointer self) {
    static_cast<Heard*>(self)->events.push_back("insert " + std::to_string(at) + " " +
                                                std::to_string(length) + " " + text);
  }
  static void onRemove(AtkObject*, gint at, gint length, const gchar* text, gpointer self) {
    static_cast<Heard*>(self)->events.push_back("remove " + std::to_string(at) + " " +
                                                std::to_string(length) + " " + text);
  }
  void listen(AtkObject* object) {
    g_signal_connect(object, "state-change", G_CALLBACK(onState), this);
    // The text signals belong to the AtkText interface, so an object without it, such as a check
    // box, is heard for states only.
    if (!ATK_IS_TEXT(object)) return;
    g_signal_connect(object, "text-insert", G_CALLBACK(onInsert), this);
    g_signal_connect(object, "text-remove", G_CALLBACK(onRemove), this);
  }
  bool has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

TEST_F(AccessibleSurfaceTest, ControlsAreAtkObjectsWithActionsTextAndEvents) {
  auto email = TextEditingController::create();
  auto password = TextEditingController::create("pw");
  bool agreed = false;
  int saved = 0;
  show(Column({.children = {
      Semantics({.semantics = {.header = true}, .child = Text("Account")}),
      TextField({.controller = email, .decoration = {.labelText = "Email"}}),
      TextField({.controller = password,
                 .decoration = {.labelText = "Password"},
                 .obscureText = true}),
      StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& setState) {
        // The box draws the value it is given, so the callback has to change `agreed` inside
        // setState; without the rebuild the checked state would not follow.
        return Row({.children = {Checkbox({.value = agreed,
                                           .onChanged = [&, setState](std::optional<bool> v) {
                                             setState([&] { agreed = v.value_or(false); });
                                           }}),
                                 Text("I agree")}});
      }}),
      FilledButton({.onPressed = [&] { ++saved; }, .child = Text("Save")}),
  }}));
  ASSERT_NE(surface(), nullptr);
  EXPECT_NE(find(ATK_ROLE_HEADING, "Account"), nullptr);
  EXPECT_NE(find(ATK_ROLE_LABEL, "I agree"), nullptr);

  // The button presses through its action, after the call returns.
  AtkObject* save = find(ATK_ROLE_PUSH_BUTTON, "Save");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(ATK_IS_ACTION(save));
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(save)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(save), 0), "press");
  EXPECT_FALSE(ATK_IS_TEXT(save));
  EXPECT_TRUE(hasState(save, ATK_STATE_FOCUSABLE));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(save), 0));
  // The action only reports that it was accepted; the handler runs on a later turn, so the count
  // is read after settling.
  settle();
  EXPECT_EQ(saved, 1);
  // Its place on the screen, and what is found there.
  gint x, y, w, h;
  atk_component_get_extents(ATK_COMPONENT(save), &x, &y, &w, &h, ATK_XY_SCREEN);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The centre of the button's own rectangle, in the same screen coordinates, must lead back to
  // the very same object, not to an equal copy. The call returns a reference, released below.
  AtkObject* hit =
      atk_component_ref_accessible_at_point(ATK_COMPONENT(surface()), x + w / 2, y + h / 2,
                                            ATK_XY_SCREEN);
  EXPECT_EQ(hit, save);
  if (hit) g_object_unref(hit);

  // The check box toggles, and says so.
  AtkObject* box = find(ATK_ROLE_CHECK_BOX, "");
  ASSERT_NE(box, nullptr);
  Heard boxHeard;
  boxHeard.listen(box);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(box), 0), "toggle");
  EXPECT_FALSE(hasState(box, ATK_STATE_CHECKED));
  atk_action_do_action(ATK_ACTION(box), 0);
  settle();
  EXPECT_TRUE(agreed);
  EXPECT_TRUE(hasState(box, ATK_STATE_CHECKED));
  EXPECT_TRUE(boxHeard.has("checked+"));

  // The field edits through the editable-text interface; focus and edits are announced.
  AtkObject* field = find(ATK_ROLE_TEXT, "Email");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(ATK_IS_EDITABLE_TEXT(field));
  EXPECT_TRUE(hasState(field, ATK_STATE_EDITABLE));
  EXPECT_TRUE(hasState(field, ATK_STATE_SINGLE_LINE));
  Heard fieldHeard;
  fieldHeard.listen(field);
  EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(field)));
  settle();
  EXPECT_TRUE(hasState(field, ATK_STATE_FOCUSED));
  EXPECT_TRUE(fieldHeard.has("focused+"));
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(field), "ann@example");
  // Offsets count characters: "ann@example" has 11, so this inserts at the end, and the call moves
  // `at` past the four new characters to 15.
  gint at = 11;
  atk_editable_text_insert_text(ATK_EDITABLE_TEXT(field), ".com", 4, &at);
  EXPECT_EQ(at, 15);
  // Read without settling: edits through the interface reach the controller before the call
  // returns.
  EXPECT_EQ(email->text(), "ann@example.com");
  // From offset 4, past "ann@", to the end, which -1 stands for.
  g_autofree gchar* read = atk_text_get_text(ATK_TEXT(field), 4, -1);
  EXPECT_STREQ(read, "example.com");
  EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(field)), 15);
  // The end offset is exclusive, so characters 0 to 3, "ann@", go.
  atk_editable_text_delete_text(ATK_EDITABLE_TEXT(field), 0, 4);
  EXPECT_EQ(email->text(), "example.com");
  settle();
  // Three edits were made since the last settle, but listeners hear the net difference between the
  // empty text and the final one: a single insertion of 11 characters.
  EXPECT_TRUE(fieldHeard.has("insert 0 11 example.com")) << fieldHeard.events.size();
  // Typed in code, the text still reaches the reader as an edit.
  email->setText("example.org");
  settle();
  // Only the part that differs is announced. "example." is common to both texts and 8 characters
  // long, so the change starts at offset 8, with the removal and the insertion reported
  // separately.
  EXPECT_TRUE(fieldHeard.has("remove 8 3 com"));
  EXPECT_TRUE(fieldHeard.has("insert 8 3 org"));

  // A password reads as bullets but edits as text.
  AtkObject* secret = find(ATK_ROLE_PASSWORD_TEXT, "Password");
  ASSERT_NE(secret, nullptr);
  g_autofree gchar* dots = atk_text_get_text(ATK_TEXT(secret), 0, -1);
  // One bullet for each of the two characters of "pw", so lengths and offsets still match the real
  // text.
  EXPECT_STREQ(dots, "\u2022\u2022");
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(secret), "hunter2");
  EXPECT_EQ(password->text(), "hunter2");
  EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(secret)), 7);
}

// Every object's focus changes, heard through an emission hook (a new object has no handlers yet).
struct FocusHook {
  std::vector<std::string> gained;
  guint id = 0;
  gulong hook = 0;
  FocusHook() {
    id = g_signal_lookup("state-change", ATK_TYPE_OBJECT);
    // Detail 0 takes emissions for every state name, from every object of the type, which is why
    // onEmit filters for "focused" itself.
    hook = g_signal_add_emission_hook(id, 0, onEmit, this, nullptr);
  }
  // The hook holds a pointer to this object, so it must not outlive it.
  ~FocusHook() { g_signal_remove_emission_hook(id, hook); }
  static gboolean onEmit(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
    // The values start with the emitting object, followed by the signal's arguments: the state's
    // name and whether it is now set.
    auto* object = ATK_OBJECT(g_value_get_object(&values[0]));
    const gchar* state = g_value_get_string(&values[1]);
    if (state && std::string(state) == "focused" && g_value_get_boolean(&values[2])) {
      const char* name = atk_object_get_name(object);
      static_cast<FocusHook*>(self)->gained.push_back(name ? name : "");
    }
    // Returning FALSE would remove the hook after its first emission.
    return TRUE;
  }
};

TEST_F(AccessibleSurfaceTest, NodesThatGoAreDefunctAndTheirParentSaysSo) {
  bool shown = true;
  // Filled in when the builder first runs, so it can be called only after show().
  StateSetter setState;
  show(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& setter) {
    setState = setter;
    std::vector<Widget> rows{Text("Always")};
    if (shown) rows.push_back(FilledButton({.onPressed = [] {}, .child = Text("Delete")}));
    else rows.push_back(TextField({.decoration = {.labelText = "Reason"}, .autofocus = true}));
    return Column({.children = std::move(rows)});
  }}));
  AtkObject* always = find(ATK_ROLE_LABEL, "Always");
  AtkObject* button = find(ATK_ROLE_PUSH_BUTTON, "Delete");
  ASSERT_NE(button, nullptr);
  // Our own reference keeps the object alive once the tree drops it, so that its defunct state can
  // still be queried.
  g_object_ref(button);
  int removed = 0;
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  auto count = +[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); };
  g_signal_connect(surface(), "children-changed::remove", G_CALLBACK(count), &removed);
  // Installed after the first tree has settled, so only focus gained through the swap is recorded.
  FocusHook focus;
  setState([&] { shown = false; });
  settle();
  // The field that came in with the focus says it has it.
  EXPECT_EQ(focus.gained, std::vector<std::string>{"Reason"});
  EXPECT_EQ(find(ATK_ROLE_PUSH_BUTTON, "Delete"), nullptr);
  // What stays keeps its object.
  EXPECT_EQ(find(ATK_ROLE_LABEL, "Always"), always);
  EXPECT_TRUE(hasState(button, ATK_STATE_DEFUNCT));
  // A defunct object refuses its action instead of reaching for a node that is gone.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(button), 0));
  EXPECT_GE(removed, 1);
  g_object_unref(button);
}

TEST_F(AccessibleSurfaceTest, AComboBoxReadsOutItsChoiceAsTextAndKeepsItsLabelAsName) {
  std::string billing = "a";
  StateSetter setState;
  show(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& setter) {
    setState = setter;
    // The value comes from `billing` alone and onChanged ignores choices, so the rebuild below is
    // what changes the selection.
    return DropdownButton({.value = billing,
                           .items = {{.value = "a", .child = Text("Hourly")},
                                     {.value = "b", .child = Text("Fixed price")}},
                           .onChanged = [](std::optional<std::string>) {},
                           .decoration = {.labelText = "Billing"}});
  }}));
  AtkObject* combo = find(ATK_ROLE_COMBO_BOX, "Billing");
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(ATK_IS_TEXT(combo));
  EXPECT_FALSE(ATK_IS_EDITABLE_TEXT(combo));
  g_autofree gchar* before = atk_text_get_text(ATK_TEXT(combo), 0, -1);
  EXPECT_STREQ(before, "Hourly");
  Heard heard;
  heard.listen(combo);
  setState([&] { billing = "b"; });
  settle();
  // The same pointer under the same name: the new choice changes the object's text, not its
  // identity.
  EXPECT_EQ(find(ATK_ROLE_COMBO_BOX, "Billing"), combo);
  g_autofree gchar* after = atk_text_get_text(ATK_TEXT(combo), 0, -1);
  EXPECT_STREQ(after, "Fixed price");
  // "Hourly" and "Fixed price" share no beginning or end, so all 6 characters are removed and all
  // 11 inserted.
  EXPECT_TRUE(heard.has("remove 0 6 Hourly"));
  EXPECT_TRUE(heard.has("insert 0 11 Fixed price"));
}

TEST_F(AccessibleSurfaceTest, AScreenReaderWalksTheTreeOverAtSpi) {
  auto name = TextEditingController::create();
  int sent = 0;
  show(Column({.children = {TextField({.controller = name, .decoration = {.labelText = "Name"}}),
                            FilledButton({.onPressed = [&] { ++sent; }, .child = Text("Send")})}}));
  using base::Json;
  // The client's requests are answered from this process's main loop, so turn() is passed in to
  // keep it running while the client works; otherwise its calls would wait for replies that never
  // come.
  auto run = ui::testing::runAtspiClient(
      Json::array({Json{{"role", "text"}, {"name", "Name"}, {"setText", "Ann"}},
                   Json{{"role", "push button"}, {"name", "Send"}, {"action", "press"}}}),
      [this] { turn(); });
  ASSERT_EQ(run.status, 0) << run.errors << (run.lines.empty() ? "" : run.lines.back().dump());
  // The client's press may still be waiting for a later turn when the client finishes.
  settle();
  EXPECT_EQ(name->text(), "Ann");
  EXPECT_EQ(sent, 1);
  // Steps count from zero, so this is what the client found for the button.
  Json button = run.step(1)["found"];
  EXPECT_EQ(button["actions"], Json::array({"press"}));
  EXPECT_NE(std::find(button["states"].begin(), button["states"].end(), "focusable"),
            button["states"].end());
}

}  // namespace
}  // namespace ui::render_gtk
