// The viewer over fake web views: when it makes a new page and when it only turns the camera,
// moves asked for before a page is up, reloads that overlap, and the panels of a failed load.
#include "app/show/show_model_viewer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/debug_log.h"
#include "base/json.h"
#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/testing/fake_web_views.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using ui::testing::FakeWebViewScope;
using Props = ShowModelViewer::Props;

// The smallest template the page builder accepts: a script element around the config marker.
constexpr const char* kTemplate = "<script type=\"application/json\">__BALTRUNE_SHOW_CONFIG__</script>";

// The configuration a page was made with.
base::Json configOf(const std::string& html) {
  // Takes what lies between the first '>' and the last "</script>", which is where the marker
  // stood in kTemplate.
  const auto start = html.find('>') + 1;
  return base::Json::parse(html.substr(start, html.rfind("</script>") - start));
}

ShowCameraView view(std::string id, ShowCameraView::Vec3 position = {1, 2, 3}) {
  ShowCameraView v;
  v.id = id;
  v.name = id;
  v.position = position;
  return v;
}

// Drives the viewer with a template reader of its own. Reads are answered at once with
// templateText, or, while holdReads is set, queued in reads for the test to complete or fail in
// the order it wants.
class ShowModelViewerTest : public ::testing::Test {
 protected:
  ShowModelViewerTest() {
    ShowViewerAssets::setReaderForTesting([this] {
      if (!holdReads) return base::Future<std::string>::ready(templateText);
      // A deque does not move its elements when it grows at the end, so earlier completers stay in
      // place as more reads are held.
      reads.emplace_back();
      return reads.back().future();
    });
  }
  // The reader captures this fixture, so it has to go before the fixture does.
  ~ShowModelViewerTest() override { ShowViewerAssets::setReaderForTesting(nullptr); }

  // The owner draws the viewer again with new inputs each time the version moves.
  void show(Props p) {
    props = std::move(p);
    props.key = viewer;
    t.pumpWidget(App({.home = ValueListenableBuilder<int>(
                          {.valueListenable = version,
                           .builder = [this](BuildContext&, const int&, const Widget&) {
                             return make<ShowModelViewer>(props);
                           }})}));
  }
  // Edits add up, since props is changed in place. The new version makes the builder run again
  // with them, which reaches the viewer as didUpdateWidget.
  void change(const std::function<void(Props&)>& edit) {
    edit(props);
    version->setValue(version->value() + 1);
    t.pump();
  }
  std::size_t pages() const { return fake.views->made.size(); }
  std::vector<std::string> statements() const {
    // Before the first page there is no last view to ask.
    return pages() ? fake.views->last()->statements : std::vector<std::string>{};
  }

  FakeWebViewScope fake;
  WidgetTester t;
  GlobalKey<ShowModelViewerState> viewer;
  Props props;
  std::shared_ptr<ValueNotifier<int>> version = std::make_shared<ValueNotifier<int>>(0);
  std::string templateText = kTemplate;
  bool holdReads = false;
  std::deque<base::Completer<std::string>> reads;
};

const Props kStart{.views = {view("front"), view("top")},
                   .glbUrl = "https://cdn.example.com/loader.glb",
                   .activeViewId = "front",
                   .kind = "machine"};

TEST_F(ShowModelViewerTest, OnlyTheActiveViewChangedTurnsTheCamera) {
  show(kStart);
  ASSERT_EQ(pages(), 1u);
  EXPECT_EQ(fake.views->last()->baseUrl, ShowViewerAssets::baseUrl());
  const auto config = configOf(fake.views->last()->html);
  EXPECT_EQ(config["viewId"], "front");
  EXPECT_EQ(config["glbUrl"], "https://cdn.example.com/loader.glb");
  EXPECT_EQ(config["kind"], "machine");

  change([](Props& p) { p.activeViewId = "top"; });
  change([](Props& p) { p.activeViewId = "front"; });
  EXPECT_EQ(pages(), 1u);
  // Just two statements for three active views: the starting one went in with the page's
  // configuration.
  EXPECT_EQ(statements(), (std::vector<std::string>{"baltruneShowApplyView(\"top\")",
                                                     "baltruneShowApplyView(\"front\")"}));
  // The owner's own call, as a chip does.
  viewer.currentState()->applyView("top");
  t.pump();
  EXPECT_EQ(statements().back(), "baltruneShowApplyView(\"top\")");
}

// Highlights and photos are no part of the geometry that showSameViews compares, and the active
// view stays as it was, so there is neither a load nor a camera move.
TEST_F(ShowModelViewerTest, HighlightsAndPhotosLeaveThePageAlone) {
  show(kStart);
  change([](Props& p) {
    p.views[0].highlightOptionIds = {"opt-7"};
    p.views[1].photoUrl = "https://cdn.example.com/top.jpg";
  });
  EXPECT_EQ(pages(), 1u);
  EXPECT_TRUE(statements().empty());
}

TEST_F(ShowModelViewerTest, ModelKindOrGeometryMakeANewPage) {
  struct Case {
    const char* name;
    std::function<void(Props&)> edit;
  } cases[] = {
      {"link", [](Props& p) { p.glbUrl = "https://cdn.example.com/other.glb"; }},
      {"link cleared", [](Props& p) { p.glbUrl.reset(); }},
      {"kind", [](Props& p) { p.kind = "kit"; }},
      {"view id", [](Props& p) { p.views[1].id = "rear"; }},
      {"view name", [](Props& p) { p.views[1].name = "Up top"; }},
      {"position", [](Props& p) { p.views[0].position[2] = 9; }},
      {"target", [](Props& p) { p.views[0].target[0] = 0.5; }},
      {"one view more", [](Props& p) { p.views.push_back(view("rear")); }},
      {"no views", [](Props& p) { p.views.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(kStart);
    // Counted after show(), because putting the starting inputs back makes a page too.
    const std::size_t before = pages();
    // The active view moves in the same change, to prove that it travels inside the new page and
    // is not also sent as a statement.
    change([&](Props& p) {
      c.edit(p);
      p.activeViewId = "top";
    });
    ASSERT_EQ(pages(), before + 1);
    // The expected inputs are worked out from kStart again, apart from the props the viewer was
    // given.
    Props now = kStart;
    c.edit(now);
    now.activeViewId = "top";
    const auto config = configOf(fake.views->last()->html);
    EXPECT_EQ(config["glbUrl"], now.glbUrl.value_or(""));
    EXPECT_EQ(config["kind"], now.kind);
    // An empty list of views makes the page fall back on the seven defaults.
    EXPECT_EQ(config["views"].size(), now.views.empty() ? 7u : now.views.size());
    // The new page starts on the active view (the first when it has gone); nothing is sent to it.
    const auto& list = now.views.empty() ? ShowCameraView::defaults() : now.views;
    // In the "view id" case the list is front and rear, so "top" is not found and front is
    // expected.
    EXPECT_EQ(config["viewId"], ShowCameraView::byId(list, "top")->id);
    EXPECT_TRUE(statements().empty());
  }
}

TEST_F(ShowModelViewerTest, ACameraMoveBeforeThePageIsUpIsDropped) {
  holdReads = true;
  show(kStart);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("show-viewer-loading"))));
  // No controller exists yet, so this returns without sending anything.
  viewer.currentState()->applyView("top");
  change([](Props& p) { p.activeViewId = "top"; });
  // Still the first read: a change of the active view alone starts no load.
  ASSERT_EQ(reads.size(), 1u);
  reads.front().complete(kTemplate);
  t.pump();
  ASSERT_EQ(pages(), 1u);
  EXPECT_TRUE(statements().empty());
  // The view changed while the read was held, and the load takes its inputs after the read, so the
  // page opens on "top" without a move.
  EXPECT_EQ(configOf(fake.views->last()->html)["viewId"], "top");
}

// The first page is load 1, first.glb load 2 and second.glb load 3. Read 1 finishes load 3 and
// puts its page up; when read 0 then finishes, load 2 finds generation_ at 3 and leaves without a
// trace.
TEST_F(ShowModelViewerTest, OverlappingReloadsLeaveTheLatestPage) {
  show(kStart);
  holdReads = true;
  // The read for the starting page was answered at once and never queued, so reads[0] belongs to
  // this change.
  change([](Props& p) { p.glbUrl = "https://cdn.example.com/first.glb"; });
  change([](Props& p) { p.glbUrl = "https://cdn.example.com/second.glb"; });
  ASSERT_EQ(reads.size(), 2u);
  // The old page stays up meanwhile.
  EXPECT_EQ(pages(), 1u);
  reads[1].complete(kTemplate);
  t.pump();
  reads[0].complete(kTemplate);
  t.pump();
  ASSERT_EQ(pages(), 2u);
  EXPECT_EQ(configOf(fake.views->last()->html)["glbUrl"], "https://cdn.example.com/second.glb");
  // The new page takes the camera moves.
  change([](Props& p) { p.activeViewId = "top"; });
  EXPECT_EQ(statements(), (std::vector<std::string>{"baltruneShowApplyView(\"top\")"}));
  // The replaced view was sent nothing, neither during the reloads nor after them.
  EXPECT_TRUE(fake.views->made[0]->statements.empty());

  // An earlier read failing after the latest one worked leaves the page up.
  change([](Props& p) { p.glbUrl = "https://cdn.example.com/third.glb"; });
  change([](Props& p) { p.glbUrl = "https://cdn.example.com/fourth.glb"; });
  ASSERT_EQ(reads.size(), 4u);
  reads[3].complete(kTemplate);
  t.pump();
  // The error reaches a load that has been overtaken, so its catch returns before it sets error_.
  reads[2].completeError(std::make_exception_ptr(std::runtime_error("disk gone")));
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("show-viewer-error"))));
  EXPECT_EQ(configOf(fake.views->last()->html)["glbUrl"], "https://cdn.example.com/fourth.glb");
}

// Each change differs from the inputs just before it, so both start a load. The second builds the
// page that is already up and gets the same key, so the controller is kept and the next move still
// reaches the view.
TEST_F(ShowModelViewerTest, ALinkChangedAndBackBeforeTheReadKeepsThePageAndItsCamera) {
  show(kStart);
  holdReads = true;
  change([](Props& p) { p.glbUrl = "https://cdn.example.com/other.glb"; });
  change([](Props& p) { p.glbUrl = kStart.glbUrl; });
  reads[0].complete(kTemplate);
  reads[1].complete(kTemplate);
  t.pump();
  EXPECT_EQ(pages(), 1u);
  change([](Props& p) { p.activeViewId = "top"; });
  EXPECT_EQ(statements(), (std::vector<std::string>{"baltruneShowApplyView(\"top\")"}));
}

// Goes through both sources of failure, a template without the marker and a read that fails, and
// then a load that works. A later error replaces the text of the earlier one.
TEST_F(ShowModelViewerTest, AFailedLoadShowsItsErrorUntilALaterLoadWorks) {
  templateText = "<p>no marker</p>";
  show(kStart);
  EXPECT_EQ(pages(), 0u);
  EXPECT_TRUE(t.exists(find::text(
      "3D viewer failed to load.\nShow viewer template is missing the config marker.")));

  holdReads = true;
  change([](Props& p) { p.kind = "kit"; });
  // The earlier read was not held, so the front of the queue is the one for "kit".
  reads.front().completeError(std::make_exception_ptr(std::runtime_error("disk gone")));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("3D viewer failed to load.\ndisk gone")));

  holdReads = false;
  templateText = kTemplate;
  // Back to the starting kind, which still differs from "kit" and therefore loads again.
  change([](Props& p) { p.kind = "machine"; });
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("show-viewer-error"))));
  EXPECT_EQ(pages(), 1u);
}

TEST_F(ShowModelViewerTest, APageThatFailsTheMoveWritesOneDebugLine) {
  std::vector<std::string> lines;
  base::setDebugConsoleSink([&](std::string_view l) { lines.emplace_back(l); });
  // Stands in for a page whose script does not know the function: each statement throws.
  fake.views->answer = [](const std::string&) -> std::string {
    throw std::runtime_error("ReferenceError: baltruneShowApplyView");
  };
  show(kStart);
  change([](Props& p) { p.activeViewId = "top"; });
  // The sink writes to a local vector, so it is taken out before that vector goes.
  base::setDebugConsoleSink({});
  // The failure must not surface as an error of the widget tree either.
  EXPECT_TRUE(t.takeErrors().empty());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ShowModelViewer.applyView: ReferenceError: baltruneShowApplyView"}));
}

// The page and its base address come from the asset root; the address stays one address whatever
// the install path holds.
TEST(ShowViewerAssets, TheAssetRootGivesTheTemplateAndAnEncodedBaseAddress) {
  namespace fs = std::filesystem;
  // The name holds the characters that mean something in an address, and the process id keeps
  // parallel runs apart.
  const fs::path root = fs::temp_directory_path() / ("show viewer #1%?" + std::to_string(::getpid()));
  fs::create_directories(root / "assets" / "show");
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(root / "assets" / "show" / "viewer.html") << "<p>the page</p>";
  ::setenv("BALTRUNE_ASSET_DIR", root.c_str(), 1);
  const std::string url = ShowViewerAssets::baseUrl();
  // Runs while the variable is still set. The file is read within the call, so the folder can be
  // removed before the result is looked at.
  auto read = ShowViewerAssets::readTemplate();
  ::unsetenv("BALTRUNE_ASSET_DIR");
  fs::remove_all(root);

  // The space becomes %20, '#' %23, '%' %25 and '?' %3F.
  const std::string encoded = "show%20viewer%20%231%25%3F" + std::to_string(::getpid());
  EXPECT_EQ(url, "file://" + fs::temp_directory_path().string() + "/" + encoded + "/assets/show/");
  ASSERT_TRUE(read.isReady());
  EXPECT_EQ(read.get(), "<p>the page</p>");
}

}  // namespace
}  // namespace app
