// The rules of the element tree: reconciliation by type and key, state lifecycle, inherited
// dependencies, once-per-frame rebuilds and error containment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/framework_errors.h"
#include "engine/core/provider.h"
#include "engine/testing/widget_tester.h"

namespace ui {
namespace {

// The one primitive these tests draw with. Its text carries what a build saw, so a test checks
// state and inherited values by looking for a box with the expected text.
struct BoxProps {
  static constexpr const char* kind = "Box";
  std::string text;
};
// Passes no key, so in a child list a Box is matched by its type and position alone.
Widget Box(std::vector<Widget> children, std::string text = "") {
  return std::make_shared<const Primitive<BoxProps>>(BoxProps{std::move(text)},
                                                     std::move(children));
}

// Records its lifecycle in a shared log.
struct Log {
  // In call order, across all widgets sharing the log. Widgets hold it by raw pointer, so each
  // test declares the log before the tester: locals are destroyed in reverse order, and the log
  // outlives the tester.
  std::vector<std::string> events;
  // Build counts by name. An entry appears with the first build, so comparing the whole map also
  // shows that nothing else was built.
  std::map<std::string, int> builds;
};

class Probe : public StatefulWidget {
 public:
  Probe(std::string label, Log* log, Key key = {})
      : StatefulWidget(std::move(key)), label(std::move(label)), log(log) {}
  std::string label;
  Log* log;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the label it was initialised with next to the widget's current one, which tells a reused
// state from a new one: reused, it shows "one:two"; new, it would show "two:two".
class ProbeState : public State<Probe> {
 public:
  // Set once in initState and left alone by updates, so it names the state, not the widget, in the
  // log.
  std::string born;
  void initState() override {
    born = widget().label;
    widget().log->events.push_back("init " + born);
  }
  // Runs when widget() is already the new widget; the previous one is reachable through the
  // argument alone.
  void didUpdateWidget(const Probe& old) override {
    widget().log->events.push_back("update " + old.label + "->" + widget().label);
  }
  void dispose() override { widget().log->events.push_back("dispose " + born); }
  Widget build(BuildContext&) override {
    // Counted under the first label, so the builds of a reused state add up in one entry even
    // after its widget's label changes.
    ++widget().log->builds[born];
    return Box({}, born + ":" + widget().label);
  }
};
std::shared_ptr<StateBase> Probe::createState() const {
  return std::make_shared<ProbeState>();
}

// A type other than Probe, so the two cannot continue each other's element. It logs nothing, and
// its arrival or departure leaves the events of its siblings unmixed.
class OtherProbe : public StatelessWidget {
 public:
  Widget build(BuildContext&) const override { return Box({}, "other"); }
};

// A host whose children the test replaces between frames.
struct Host {
  // Stored anew by each build of the builder, so it is empty until the first frame has been
  // pumped.
  StateSetter set;
  std::vector<Widget> children;
  // The builder captures this and reads children at build time, not when app() is called. That is
  // how a later replace() reaches the tree without a new root widget, and why the host must stay
  // at its address while it can be rebuilt.
  Widget app() {
    return StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& s) {
      set = s;
      return Box(children);
    }});
  }
  // Changes the list inside the state setter, which marks the builder dirty; assigning children
  // directly would schedule no rebuild.
  void replace(WidgetTester& t, std::vector<Widget> next) {
    set([&] { children = std::move(next); });
    // Runs the whole frame, so disposals left to the frame's end are in the log when replace()
    // returns.
    t.pump();
  }
};

TEST(ElementTree, SameTypeAndKeyKeepsStateAndPassesTheOldWidget) {
  Log log;
  WidgetTester t;
  Host host{.children = {make<Probe>("one", &log, ValueKey("p"))}};
  t.pumpWidget(host.app());
  // The address stands for the state's identity: the same address after the update, together with
  // no second init, means the state was kept.
  auto* before = &t.state<ProbeState>(find::byType<Probe>());
  host.replace(t, {make<Probe>("two", &log, ValueKey("p"))});
  EXPECT_EQ(&t.state<ProbeState>(find::byType<Probe>()), before);
  EXPECT_EQ(log.events, (std::vector<std::string>{"init one", "update one->two"}));
  // The text reads born, then current label: the state began as "one" and now has the widget
  // labelled "two".
  EXPECT_TRUE(t.exists(find::text("one:two")));
}

TEST(ElementTree, ChangedKeyOrTypeReplacesTheStateAndDisposesItOnce) {
  struct Case {
    const char* name;
    // Called once for each of the two replacements, so the second frame gets a new but equivalent
    // widget and goes through an update.
    std::function<Widget(Log*)> next;
    std::vector<std::string> events;
  };
  // In "other key", q cannot continue p, so b is initialised while a is merely inactive; a is
  // disposed at the frame's end, hence after "init b". The second replacement matches q with q and
  // logs "update b->b". The other two cases log nothing in their second frame, so a repeated
  // dispose would show up as an extra event.
  const std::vector<Case> cases = {
      {"other key",
       [](Log* l) { return make<Probe>("b", l, ValueKey("q")); },
       {"init a", "init b", "dispose a", "update b->b"}},
      {"other type", [](Log*) { return make<OtherProbe>(); }, {"init a", "dispose a"}},
      {"removed", [](Log*) { return Widget(); }, {"init a", "dispose a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    WidgetTester t;
    Host host{.children = {make<Probe>("a", &log, ValueKey("p"))}};
    t.pumpWidget(host.app());
    host.replace(t, {c.next(&log)});
    host.replace(t, {c.next(&log)});  // a second rebuild must not dispose again
    EXPECT_EQ(log.events, c.events);
  }
}

TEST(ElementTree, KeyedChildrenKeepTheirStateWhenTheyMove) {
  Log log;
  WidgetTester t;
  // The letter serves as both label and key, so a state that followed its key shows the same
  // letter twice, as in "c:c".
  auto probe = [&](const char* k) { return make<Probe>(k, &log, ValueKey(k)); };
  Host host{.children = {probe("a"), probe("b"), probe("c")}};
  t.pumpWidget(host.app());
  std::map<std::string, StateBase*> states;
  // Looked up by key, not by position, since the positions are about to change.
  for (auto* k : {"a", "b", "c"}) states[k] = &t.state<ProbeState>(find::byKey(ValueKey(k)));

  // A rotation: a meets c at the front and c meets b at the back, so neither end matches and all
  // three must be found by key.
  host.replace(t, {probe("c"), probe("a"), probe("b")});
  for (auto* k : {"a", "b", "c"})
    EXPECT_EQ(&t.state<ProbeState>(find::byKey(ValueKey(k))), states[k]) << k;
  // The search goes depth first in child order, so index 0 is the host's box and index 1 the box
  // inside the first probe.
  auto boxes = t.findAll(find::byKind("Box"));
  ASSERT_EQ(boxes.size(), 4u);  // the host and three probes
  EXPECT_EQ(boxes[1]->widget()->key(), Key()) << "probe boxes are unkeyed";
  // Checks the order the renderer sees. The probes are composites, so the host's render children
  // are the probes' own boxes, and the first must now be c's.
  EXPECT_EQ(static_cast<RenderElement*>(boxes[0])->renderChildren()[0]->renderWidget().text(),
            "c:c");
  // rfind with position 0 can match only at the start, which makes this a prefix test: no event
  // may begin with "dispose".
  for (const auto& e : log.events) EXPECT_EQ(e.rfind("dispose", 0), std::string::npos) << e;
}

// Children are written as a string: a lower-case letter is an unkeyed Probe of that label, an
// upper-case one a Probe keyed by that letter, '-' an OtherProbe.
std::vector<Widget> childrenOf(const std::string& letters, Log* log, const std::string& suffix) {
  std::vector<Widget> out;
  for (char c : letters) {
    // Lowered for both cases, so 'X' and 'x' give the same label and differ just in having a key.
    // The suffix goes into the label but not into the key: 'X' with suffix "2" has label "x2" and
    // key "x", and so still matches the 'X' of the frame before.
    std::string label(1, static_cast<char>(std::tolower(c)));
    if (c == '-')
      out.push_back(make<OtherProbe>());
    else if (std::isupper(static_cast<unsigned char>(c)))
      out.push_back(make<Probe>(label + suffix, log, ValueKey(label)));
    else
      out.push_back(make<Probe>(label + suffix, log));
  }
  return out;
}

// The log gives both the outcome and the order of the work: children are updated or created from
// front to back, and dropped ones are disposed after that.
TEST(ElementTree, ChildrenMatchFromBothEndsAndByKeyInTheMiddle) {
  struct Case {
    const char* name;
    std::string before, after;
    std::vector<std::string> events;  // after the first frame; disposal comes at the frame's end
  };
  // Take "a-bc" to "ab-c": a matches at the front and c at the back, leaving "-b" against "b-".
  // Nothing there has a key, so b is built anew although a probe with that label existed. In
  // "aX-Yb" to "aYXb" the middle has keys, so x and y are updated in their new order. "X" to "x"
  // is one type with and without a key, which counts as a mismatch.
  const std::vector<Case> cases = {
      {"an earlier sibling goes", "-ab", "ab", {"update a->a2", "update b->b2"}},
      {"an earlier sibling comes", "ab", "-ab", {"update a->a2", "update b->b2"}},
      {"a middle sibling goes", "a-b", "ab", {"update a->a2", "update b->b2"}},
      {"the last sibling goes", "ab-", "ab", {"update a->a2", "update b->b2"}},
      {"unkeyed middle changes its order",
       "a-bc",
       "ab-c",
       {"update a->a2", "init b2", "update c->c2", "dispose b"}},
      {"keyed middle moves, unkeyed middle goes",
       "aX-Yb",
       "aYXb",
       {"update a->a2", "update y->y2", "update x->x2", "update b->b2"}},
      {"a keyed child becomes unkeyed", "X", "x", {"init x2", "dispose x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    WidgetTester t;
    Host host{.children = childrenOf(c.before, &log, "")};
    t.pumpWidget(host.app());
    // Drops the inits of the first frame, so the expected events cover the replacement alone.
    log.events.clear();
    // The suffix marks the second frame's widgets, so an update reads "a->a2" and a newly built
    // probe "init b2".
    host.replace(t, childrenOf(c.after, &log, "2"));
    EXPECT_EQ(log.events, c.events);
  }
}

// Reads the inherited number and counts its builds.
class Reader : public StatelessWidget {
 public:
  Reader(std::string name, Log* log, Key key = {})
      : StatelessWidget(std::move(key)), name(std::move(name)), log(log) {}
  std::string name;
  Log* log;
  Widget build(BuildContext& c) const override {
    ++log->builds[name];
    // Registers the dependency as well as reading the value, so this widget rebuilds when the
    // number changes. The result is null without such an ancestor, shown as -1.
    auto* v = c.dependOnInherited<InheritedValue<int>>();
    return Box({}, name + "=" + std::to_string(v ? v->value() : -1));
  }
};

// The control for the readers: it asks for no inherited value, so a second build would mean that a
// change had spread beyond the dependents.
class Bystander : public StatelessWidget {
 public:
  explicit Bystander(Log* log) : log(log) {}
  Log* log;
  Widget build(BuildContext&) const override {
    ++log->builds["bystander"];
    return Box({});
  }
};

TEST(ElementTree, InheritedChangeRebuildsOnlyItsDependents) {
  Log log;
  WidgetTester t;
  int value = 1;
  StateSetter set;
  // The subtree is built once, so only dependency notifications can rebuild it.
  Widget subtree =
      Box({make<Reader>("reader", &log), make<Bystander>(&log), Box({make<Reader>("deep", &log)})});
  // Each build wraps the same subtree object in a new InheritedValue. A subtree created inside the
  // builder would be new each time, and its rebuilds would hide whether the notification did its
  // work.
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    set = s;
    return Widget(make<InheritedValue<int>>(value, subtree));
  }}));
  set([&] { value = 2; });
  t.pump();
  // One build at mounting and one for the change from 1 to 2.
  EXPECT_EQ(log.builds["reader"], 2);
  EXPECT_EQ(log.builds["deep"], 2);
  EXPECT_EQ(log.builds["bystander"], 1);
  // This reader sits one Box further down, so the notification has to reach dependents at any
  // depth, not just those near the inherited element.
  EXPECT_TRUE(t.exists(find::text("deep=2")));

  set([&] { value = 2; });  // same value: nobody is told
  t.pump();
  // The builder ran again and made a new InheritedValue, but 2 equals 2, so the count stays at 2.
  EXPECT_EQ(log.builds["reader"], 2);
}

// Each dependent remembers its slot in the inherited element's list. Departures from different
// places, followed by a return, check that the slots of those remaining still lead to the right
// entries.
TEST(ElementTree, DependentsThatLeaveAreNotToldAndTheOthersStillAre) {
  Log log;
  WidgetTester t;
  std::vector<Widget> readers;
  // Keyed, so each keeps its element while others leave the list.
  for (int i = 0; i < 6; ++i) {
    const std::string name = "r" + std::to_string(i);
    readers.push_back(make<Reader>(name, &log, ValueKey(name)));
  }
  // A copy of the pointers: shown loses entries while readers keeps all six, so a reader that
  // returns is the same widget object as before.
  std::vector<Widget> shown = readers;
  int value = 1;
  StateSetter set;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    set = s;
    return Widget(make<InheritedValue<int>>(value, Box(shown)));
  }}));
  // The first, the last and one from the middle leave, a frame apart; one comes back.
  for (int gone : {0, 5, 3}) {
    set([&] { std::erase(shown, readers[gone]); });
    t.pump();
  }
  set([&] { shown.insert(shown.begin() + 1, readers[0]); });
  t.pump();
  set([&] { value = 2; });
  t.pump();
  // All six build once at mounting. r0 left and came back in a later frame, so it has a new
  // element with a second first build, and the notification makes 3. r1, r2 and r4 add just the
  // notification, giving 2. r3 and r5 are gone when the value changes and stay at 1. Removing
  // siblings rebuilds nobody, since the widgets left are the same objects.
  const std::map<std::string, int> builds{{"r0", 3}, {"r1", 2}, {"r2", 2},
                                          {"r3", 1}, {"r4", 2}, {"r5", 1}};
  EXPECT_EQ(log.builds, builds);
  for (const char* shows : {"r0=2", "r1=2", "r2=2", "r4=2"})
    EXPECT_TRUE(t.exists(find::text(shows))) << shows;
  EXPECT_TRUE(t.takeErrors().empty());
}

// Reads the nearest InheritedValue<T> without a dependency.
template <typename T>
class TypedReader : public StatelessWidget {
 public:
  explicit TypedReader(std::string name) : name(std::move(name)) {}
  std::string name;
  Widget build(BuildContext& c) const override {
    // No dependency is needed, as the tree is built once and the values do not change.
    auto* v = c.findInherited<InheritedValue<T>>();
    std::string shown = "none";
    if (v) {
      // Decided at compile time because std::to_string has no overload for std::string; with a
      // plain if, both branches would have to compile.
      if constexpr (std::is_same_v<T, std::string>)
        shown = v->value();
      else
        shown = std::to_string(v->value());
    }
    return Box({}, name + ":" + shown);
  }
};

TEST(ElementTree, AnInheritedLookupFindsTheNearestOfItsOwnTypeOnly) {
  // Types whose names begin alike, nested in both orders.
  WidgetTester t;
  // From the outside in: int 1, long 2, string "s", int 3, then the readers.
  t.pumpWidget(make<InheritedValue<int>>(
      1,
      make<InheritedValue<long>>(
          2L, make<InheritedValue<std::string>>(
                  "s", make<InheritedValue<int>>(
                           3, Box({make<TypedReader<int>>("int"), make<TypedReader<long>>("long"),
                                   make<TypedReader<std::string>>("string"),
                                   make<TypedReader<double>>("double")}))))));
  // The int reader stops at 3 and does not get as far as 1. The long reader must pass int 3 and
  // the string to reach 2, so lookups compare the exact type. No double was provided, so that
  // lookup returns null and the text stays "none".
  for (const char* shows : {"int:3", "long:2", "string:s", "double:none"})
    EXPECT_TRUE(t.exists(find::text(shows))) << shows;
}

class Counter : public StatefulWidget {
 public:
  explicit Counter(Log* log) : log(log) {}
  Log* log;
  std::shared_ptr<StateBase> createState() const override;
};
class CounterState : public State<Counter> {
 public:
  // Public, so that tests can change it inside setState() without a method for each change.
  int n = 0;
  Widget build(BuildContext&) override {
    ++widget().log->builds["counter"];
    return Box({}, std::to_string(n));
  }
};
std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

// The first call marks the element dirty and the second finds it so; both changes are seen by the
// one build that follows.
TEST(ElementTree, TwoSetStateCallsInOneFrameGiveOneRebuild) {
  Log log;
  WidgetTester t;
  t.pumpWidget(make<Counter>(&log));
  auto& s = t.state<CounterState>(find::byType<Counter>());
  s.setState([&] { ++s.n; });
  s.setState([&] { ++s.n; });
  // setState() schedules the frame and does not build by itself; the build comes with pump().
  EXPECT_TRUE(t.binding().hasScheduledFrame());
  t.pump();
  // The build at mounting plus one for both calls; a rebuild for each call would give 3.
  EXPECT_EQ(log.builds["counter"], 2);
  EXPECT_TRUE(t.exists(find::text("2")));
}

TEST(ElementTree, ParentRebuildsBeforeItsDirtyChildAndTheChildBuildsOnce) {
  Log log;
  WidgetTester t;
  std::vector<std::string> order;
  StateSetter setParent;
  int parentValue = 0;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    setParent = s;
    order.push_back("parent");
    return Box({make<Probe>(std::to_string(parentValue), &log, ValueKey("child"))});
  }}));
  auto& child = t.state<ProbeState>(find::byType<Probe>());
  // Forgets the parent's build at mounting.
  order.clear();
  // Marked before the parent on purpose: were the elements rebuilt in the order they were marked,
  // the child would build with its old widget and then again with the new one.
  child.setState();  // the child is dirty first
  setParent([&] { parentValue = 1; });
  t.pump();
  EXPECT_EQ(order, std::vector<std::string>{"parent"});
  // Still counted under "0", the label the state was born with, although the widget is now
  // labelled "1". A count of 3 would mean that the child was built both for its own mark and for
  // its parent's update.
  EXPECT_EQ(log.builds["0"], 2);  // first build and the one with the new widget
  EXPECT_TRUE(t.exists(find::text("0:1")));
}

TEST(ElementTree, SetStateAfterDisposeIsReportedAndDoesNotRun) {
  Log log;
  WidgetTester t;
  Host host{.children = {make<Counter>(&log)}};
  t.pumpWidget(host.app());
  // The element gives up its state when it is removed, so the test holds on to it through selfAs
  // to call it afterwards.
  auto state = t.state<CounterState>(find::byType<Counter>()).selfAs<CounterState>();
  host.replace(t, {});
  bool ran = false;
  state->setState([&] { ran = true; });
  // The callback itself is skipped, not just the rebuild, so a late call cannot change a disposed
  // state.
  EXPECT_FALSE(ran);
  EXPECT_FALSE(state->mounted());
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("setState() called after dispose()"), std::string::npos);
  // Unlike setState(), which reports and returns, asking for the context throws: there is no
  // element left to return.
  EXPECT_THROW(state->context(), std::logic_error);
}

class Thrower : public StatelessWidget {
 public:
  explicit Thrower(bool* fail) : fail(fail) {}
  // A pointer, because widgets are held as const: the test switches the failure through its own
  // variable.
  bool* fail;
  Widget build(BuildContext&) const override {
    if (*fail) throw std::runtime_error("row 7 has no price");
    return Box({}, "fine");
  }
};

TEST(ElementTree, AThrowingBuildShowsAnErrorInPlaceAndTheRestKeepsWorking) {
  Log log;
  WidgetTester t;
  bool fail = true;
  Host host{.children = {make<Thrower>(&fail), make<Counter>(&log)}};
  t.pumpWidget(host.app());
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("row 7 has no price"), std::string::npos);
  // The failed build's place is taken by an Error primitive carrying the exception's message.
  auto& error = t.props<ErrorProps>(find::byKind("Error"));
  EXPECT_NE(error.message.find("row 7 has no price"), std::string::npos);

  auto& counter = t.state<CounterState>(find::byType<Counter>());
  // The sibling was mounted in the same frame as the failing widget and must still take state
  // changes.
  counter.setState([&] { counter.n = 5; });
  t.pump();
  EXPECT_TRUE(t.exists(find::text("5")));

  fail = false;
  // Changing the flag marks nothing dirty, so a new Thrower widget is passed to have the build
  // tried again.
  host.replace(t, {make<Thrower>(&fail), make<Counter>(&log)});
  EXPECT_TRUE(t.exists(find::text("fine")));
  EXPECT_FALSE(t.exists(find::byKind("Error")));
  // The first error was taken above, so an entry here would come from the later frames.
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(ElementTree, GlobalKeyReachesTheMountedState) {
  Log log;
  WidgetTester t;
  GlobalKey<CounterState> key;
  Host host{.children = {Box({})}};
  t.pumpWidget(host.app());
  // The key is not in the tree yet, so there is nothing to return.
  EXPECT_EQ(key.currentState(), nullptr);
  host.replace(t,
               {Box({StatefulBuilder({.key = key, .builder = [](BuildContext&, const StateSetter&) {
                                        return Box({});
                                      }})})});
  EXPECT_EQ(key.currentState(), nullptr) << "a state of another type";
  // The context depends on the element being mounted with the key, whatever the type of its state;
  // so it is found here while currentState() is null.
  EXPECT_NE(key.currentContext(), nullptr);
  host.replace(t, {});
  EXPECT_EQ(key.currentContext(), nullptr);
}

// Shows the inherited number below it, so a move under another value is seen.
class KeyedReader : public StatefulWidget {
 public:
  KeyedReader(Key key, Log* log) : StatefulWidget(std::move(key)), log(log) {}
  Log* log;
  std::shared_ptr<StateBase> createState() const override;
};
class KeyedReaderState : public State<KeyedReader> {
 public:
  void initState() override { widget().log->events.push_back("init"); }
  void dispose() override { widget().log->events.push_back("dispose"); }
  Widget build(BuildContext& c) override {
    ++widget().log->builds["keyed"];
    // As a dependency, this ties the state to one inherited element, and a move under another one
    // has to replace that tie.
    auto* v = c.dependOnInherited<InheritedValue<int>>();
    return Box({}, "reads " + std::to_string(v ? v->value() : -1));
  }
};
std::shared_ptr<StateBase> KeyedReader::createState() const {
  return std::make_shared<KeyedReaderState>();
}

TEST(ElementTree, AGlobalKeyMovedUnderAnotherParentTakesItsStateAlong) {
  // Two parents under different inherited values; the keyed widget moves between them, both
  // ways (the new parent built before and after the old one) and into a deeper place.
  GlobalKey<KeyedReaderState> key;
  Log log;
  // Builds one parent under its own inherited value, so the text "reads N" tells which side the
  // reader is on.
  auto side = [&](int value, std::vector<Widget> children) {
    return make<InheritedValue<int>>(value, Box(std::move(children)));
  };
  // Makes a new widget for each frame; what joins them is the key alone.
  auto reader = [&] { return make<KeyedReader>(key, &log); };
  WidgetTester t;
  Host host{.children = {side(1, {reader()}), side(2, {})}};
  t.pumpWidget(host.app());
  auto* state = key.currentState();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(t.exists(find::text("reads 1")));

  // Side 1 comes first and drops the reader, which is then inactive but not yet unmounted; side 2
  // takes it back in the same frame. Unmounting at once would lose the state.
  host.replace(t, {side(1, {}), side(2, {reader()})});
  EXPECT_EQ(key.currentState(), state);
  EXPECT_TRUE(t.exists(find::text("reads 2")));

  // The opposite order: side 1 asks for the key while side 2 still holds the element, so it must
  // be detached from there first. The two extra boxes also change its depth.
  host.replace(t, {side(1, {Box({Box({reader()})})}), side(2, {})});
  EXPECT_EQ(key.currentState(), state);
  EXPECT_TRUE(t.exists(find::text("reads 1")));

  // No second init and no dispose: both moves kept the state alive.
  EXPECT_EQ(log.events, std::vector<std::string>{"init"});
  EXPECT_TRUE(t.takeErrors().empty());
  // The renderer sees the moved primitive under its new parent only.
  auto* moved = &t.findOne(find::text("reads 1"));
  EXPECT_EQ(t.count(find::text("reads 1")), 1u);
  // The box left one place and appeared in another, so this checks that it is still registered
  // under its id after the move.
  EXPECT_NE(t.binding().buildOwner().renderById(static_cast<RenderElement*>(moved)->id()), nullptr);
}

TEST(ElementTree, AMovedDependentHearsItsNewValueAndNotItsOldOne) {
  GlobalKey<KeyedReaderState> key;
  Log log;
  auto side = [&](int value, std::vector<Widget> children) {
    return make<InheritedValue<int>>(value, Box(std::move(children)));
  };
  // One widget throughout: only moves and notifications build it again.
  Widget reader = make<KeyedReader>(key, &log);
  WidgetTester t;
  Host host{.children = {side(1, {reader}), side(2, {})}};
  t.pumpWidget(host.app());
  host.replace(t, {side(1, {}), side(2, {Box({reader})})});
  EXPECT_TRUE(t.exists(find::text("reads 2")));
  // Taken after the move, so that the builds for mounting and moving do not count below.
  const int builds = log.builds["keyed"];

  // Changes the side the reader has left. A dependency still registered there would cause a build;
  // the reader's widget is the same object, so nothing else does.
  host.replace(t, {side(5, {}), side(2, {Box({reader})})});
  EXPECT_EQ(log.builds["keyed"], builds);
  host.replace(t, {side(5, {}), side(7, {Box({reader})})});
  // Now its present side changes from 2 to 7, which accounts for exactly one build.
  EXPECT_EQ(log.builds["keyed"], builds + 1);
  EXPECT_TRUE(t.exists(find::text("reads 7")));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(ElementTree, AGlobalKeyUsedTwiceAtOnceIsReported) {
  GlobalKey<KeyedReaderState> key;
  Log log;
  WidgetTester t;
  Host host{.children = {Box({})}};
  t.pumpWidget(host.app());
  // Both widgets are in one list and one frame, so the second finds the key's element in use by a
  // sibling. This differs from a move, where the old place no longer asks for it.
  host.replace(t, {make<KeyedReader>(key, &log), make<KeyedReader>(key, &log)});
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("used by two widgets at once"), std::string::npos);
}

TEST(ElementTree, PostFrameCallbacksRunAfterTheBuildOfTheirFrame) {
  WidgetTester t;
  std::vector<std::string> order;
  t.pumpWidget(Builder({.builder = [&](BuildContext&) {
    order.push_back("build");
    // Registered during the build, yet it belongs to the same frame: pumpWidget() returns with
    // "after" already in the list.
    Binding::instance().addPostFrameCallback([&] { order.push_back("after"); });
    return Box({});
  }}));
  EXPECT_EQ(order, (std::vector<std::string>{"build", "after"}));
}

TEST(ElementTree, TheBindingTellsWhichPhaseOfTheFrameIsRunning) {
  WidgetTester t;
  std::vector<FramePhase> seen;
  t.pumpWidget(Builder({.builder = [&](BuildContext&) {
    seen.push_back(Binding::instance().framePhase());
    Binding::instance().addPostFrameCallback(
        [&] { seen.push_back(Binding::instance().framePhase()); });
    return Box({});
  }}));
  // Read outside the frame, after pumpWidget() has returned, which gives the third entry, idle.
  seen.push_back(t.binding().framePhase());
  EXPECT_EQ(seen, (std::vector<FramePhase>{FramePhase::building, FramePhase::postFrameCallbacks,
                                           FramePhase::idle}));
}

TEST(ElementTree, RendererSeesOnlyThePrimitivesThatChanged) {
  Log log;
  WidgetTester t;
  Host host{.children = {make<Counter>(&log), Box({}, "static")}};
  t.pumpWidget(host.app());
  auto& counter = t.state<CounterState>(find::byType<Counter>());
  auto* counterBox = static_cast<RenderElement*>(&t.findOne(find::text("0")));
  counter.setState([&] { counter.n = 1; });
  // Draws the frame directly, then takes its changes as a renderer would, so the test can look at
  // the record itself.
  t.binding().drawFrame();
  auto changes = t.binding().takeFrameChanges();
  ASSERT_EQ(changes.updated.size(), 1u);
  // Compares node addresses: the text went from "0" to "1" in the existing element, so a renderer
  // can keep its native widget.
  EXPECT_EQ(changes.updated[0], counterBox) << "updated in place, same node";
  EXPECT_TRUE(changes.removed.empty());

  // Read before the removal, as the element will be gone afterwards. Removed nodes are reported by
  // id for the same reason, while updated ones are pointers to live elements.
  auto staticId = t.findOne(find::text("static")).id();
  std::uint64_t hostId = t.findAll(find::byKind("Box"))[0]->id();
  host.set([&] { host.children = {make<Counter>(&log)}; });
  t.binding().drawFrame();
  changes = t.binding().takeFrameChanges();
  std::vector<std::uint64_t> updatedIds;
  for (auto* r : changes.updated) updatedIds.push_back(r->id());
  // Looks for the host among the updated nodes without fixing their number: Counter also gets a
  // new widget in this frame and may add its box.
  EXPECT_NE(std::find(updatedIds.begin(), updatedIds.end(), hostId), updatedIds.end())
      << "the parent's child list changed";
  EXPECT_EQ(changes.removed, std::vector<std::uint64_t>{staticId});
}

TEST(ElementTree, AReplacedOrDetachedRootListsItsPrimitivesAsRemoved) {
  // Collects the ids of the render elements in a tree. They are sorted, here and below, so that
  // the comparisons do not depend on the order in which nodes are reported.
  auto ids = [](Element& root) {
    std::vector<std::uint64_t> out;
    visitTree(root, [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e)) out.push_back(r->id());
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  WidgetTester t;
  t.pumpWidget(Box({Box({}, "a"), Box({}, "b")}));
  auto first = ids(t.root());
  // The outer box, "a" and "b".
  ASSERT_EQ(first.size(), 3u);

  // The old and new roots are both unkeyed boxes, which a child slot would match and update.
  // Attaching a root replaces the tree instead, so the old root's id must be among the removed
  // ones too.
  t.binding().attachRootWidget(Box({Box({}, "c")}));
  t.binding().drawFrame();
  auto changes = t.binding().takeFrameChanges();
  std::sort(changes.removed.begin(), changes.removed.end());
  EXPECT_EQ(changes.removed, first) << "the renderer must release the old tree";
  std::vector<std::uint64_t> updated;
  for (auto* r : changes.updated) updated.push_back(r->id());
  std::sort(updated.begin(), updated.end());
  EXPECT_EQ(updated, ids(t.root())) << "only the new tree's primitives are live";

  auto second = ids(t.root());
  // The removals can be taken right after detaching; no frame is drawn in between.
  t.binding().detachRootWidget();
  changes = t.binding().takeFrameChanges();
  std::sort(changes.removed.begin(), changes.removed.end());
  EXPECT_EQ(changes.removed, second);
  EXPECT_TRUE(changes.updated.empty());
}

TEST(Builders, FutureBuilderKeepsOldDataAndDropsAReplacedFuture) {
  base::Completer<std::string> first, second;
  WidgetTester t;
  // Captured by reference, so assigning to it inside the setter gives the next build another
  // future.
  base::Future<std::string> current = first.future();
  StateSetter set;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    set = s;
    return FutureBuilder<std::string>(
        {.future = current, .builder = [](BuildContext&, const AsyncSnapshot<std::string>& snap) {
           std::string state = snap.connectionState == ConnectionState::done ? "done" : "waiting";
           return Box({}, state + ":" + snap.data.value_or("-"));
         }});
  }}));
  // No data has arrived yet, so value_or supplies the dash.
  EXPECT_TRUE(t.exists(find::text("waiting:-")));
  first.complete("old");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("done:old")));

  base::Completer<std::string> stale;
  set([&] { current = stale.future(); });
  t.pump();
  set([&] { current = second.future(); });
  t.pump();
  // Switching futures resets the connection state but keeps the last data, so the user sees "old"
  // until the new result comes.
  EXPECT_TRUE(t.exists(find::text("waiting:old")));
  // This future was replaced before it completed. Its result must be dropped, or it would be shown
  // as the answer of the second one.
  stale.complete("stale");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("waiting:old")));
  second.complete("new");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("done:new")));
}

TEST(Builders, StreamBuilderFollowsANewStreamAndLeavesTheOldOne) {
  base::StreamController<int> first, second;
  WidgetTester t;
  base::Stream<int> current = first.stream();
  StateSetter set;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    set = s;
    return StreamBuilder<int>(
        {.stream = current, .builder = [](BuildContext&, const AsyncSnapshot<int>& snap) {
           // Every state but done is shown as "open", so the text changes its first half when the
           // followed stream closes.
           std::string state = snap.connectionState == ConnectionState::done ? "done" : "open";
           return Box({}, state + ":" + (snap.data ? std::to_string(*snap.data) : "-"));
         }});
  }}));
  first.add(1);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("open:1")));
  set([&] { current = second.stream(); });
  t.pump();
  // The builder must cancel its subscription on the switch, not merely ignore what the old stream
  // sends.
  EXPECT_FALSE(first.hasListeners());
  first.add(99);
  second.add(2);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("open:2")));
  // The end of a stream is delivered apart from its values, so it needs its own check after the
  // switch.
  first.close();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("open:2"))) << "the old stream's end is not this one's";
  second.close();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("done:2")));
}

TEST(Builders, ValueListenableBuilderFollowsItsNotifier) {
  auto n = std::make_shared<ValueNotifier<int>>(1);
  WidgetTester t;
  t.pumpWidget(ValueListenableBuilder<int>(
      {.valueListenable = n, .builder = [](BuildContext&, const int& v, const Widget&) {
         return Box({}, "v" + std::to_string(v));
       }}));
  // Notifies the builder, which marks itself dirty; the new text appears with the next frame.
  n->setValue(3);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("v3")));
}

// The caller may let go of the notifier: the builder keeps it while it listens, and no longer.
TEST(Builders, AListenableBuilderKeepsItsListenableUntilItStopsListening) {
  WidgetTester t;
  // Observes the notifier without owning it, so the test itself does not extend its life.
  std::weak_ptr<ValueNotifier<int>> kept;
  {
    auto n = std::make_shared<ValueNotifier<int>>(1);
    kept = n;
    // The builder reads it through a plain pointer, so only the props hold it.
    t.pumpWidget(ListenableBuilder(
        {.listenable = n, .builder = [source = n.get()](BuildContext&, const Widget&) {
           return Box({}, "v" + std::to_string(source->value()));
         }}));
  }
  ASSERT_FALSE(kept.expired());
  // The pointer from lock() is a temporary that ends with this statement, so it does not keep the
  // notifier alive for the last check.
  kept.lock()->setValue(2);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("v2")));
  t.pumpWidget(Box({}, "gone"));
  // The old tree must have released its props and its subscription by the time pumpWidget()
  // returns.
  EXPECT_TRUE(kept.expired());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(FrameworkErrors, ABuildErrorGoesToTheInstalledHandlerOnceElseToTheDefaultReport) {
  std::vector<std::string> seen;
  // The handler is shared by the whole process and captures a local here, so it has to be reset
  // before the test ends.
  setFrameworkErrorHandler([&](std::exception_ptr e) {
    try {
      // An exception_ptr cannot be read directly; rethrowing it is how its message is reached.
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      seen.emplace_back(ex.what());
    }
  });
  // The return type is spelled out because a body that just throws would be deduced as void and
  // would not fit a builder.
  auto failing = [](BuildContext&) -> Widget { throw std::runtime_error("broken build"); };
  {
    WidgetTester t;
    t.pumpWidget(Builder({.builder = failing}));
    EXPECT_TRUE(t.takeErrors().empty());  // the handler took it
  }
  EXPECT_EQ(seen, std::vector<std::string>{"broken build"});
  // An empty function brings back the default report, which the second tester then collects.
  setFrameworkErrorHandler({});
  WidgetTester t;
  t.pumpWidget(Builder({.builder = failing}));
  EXPECT_EQ(t.takeErrors().size(), 1u);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

struct Tally : ChangeNotifier {
  int value = 0;
  // Raises the value before notifying, so a listener that reads it at once gets the new number.
  void bump() {
    ++value;
    notifyListeners();
  }
};

TEST(ChangeNotifierProvider, ReadersBelowRebuildOnEachNotification) {
  auto counter = std::make_shared<Tally>();
  int builds = 0;
  WidgetTester t;
  t.pumpWidget(ChangeNotifierProvider<Tally>::create(
      counter, Builder({.builder = [&](BuildContext& c) -> Widget {
        ++builds;
        // Reading through of() must also register the dependency: the Builder widget is created
        // once, so nothing else would rebuild it after bump().
        return Box({}, std::to_string(ChangeNotifierProvider<Tally>::of(c).value));
      }})));
  EXPECT_TRUE(t.exists(find::text("0")));
  counter->bump();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("1")));
  // One build at mounting and one for the notification.
  EXPECT_EQ(builds, 2);
  // Replaces the tree with one that has no provider, so maybeOf() finds nothing. The test still
  // owns the counter and can notify it after the provider has gone.
  t.pumpWidget(Builder({.builder = [](BuildContext& c) -> Widget {
    EXPECT_EQ(ChangeNotifierProvider<Tally>::maybeOf(c), nullptr);
    return Box({}, "none");
  }}));
  counter->bump();  // no listener left behind
  t.pump();
}

}  // namespace
}  // namespace ui
