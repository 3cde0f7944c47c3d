// The share service with stand-ins for the desktop: xdg-open and xdg-email are scripts put first
// on PATH that record their arguments and exit as the test plans, and the test answers the save
// dialog's channel.
#include "app/services/documents/document_share_service.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/time.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using ui::MethodCall;

// Eight bytes are enough, as the service passes the content on without reading it.
const files::Bytes kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7'};

// A file that cannot be opened gives an empty string, so a missing PDF fails its comparison and a
// missing log reads as no runs.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Drives the real main loop, where child processes and channel answers arrive, also while a
// fake clock is installed.
template <typename T>
decltype(auto) wait(const base::Future<T>& f) {
  while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
  // With decltype(auto) the caller gets exactly what get() returns, which also lets the void
  // future of previewPdf pass through.
  return f.get();
}

// Records each run's arguments (one per line, then "--") and exits with the code and standard
// error of the plan's next line, written as "code:text".
constexpr char kStub[] = R"sh(#!/bin/sh
log="$STUB_DIR/$(basename "$0")"
for a in "$@"; do printf '%s\n' "$a" >> "$log.argv"; done
echo -- >> "$log.argv"
n=$(( $(cat "$log.calls" 2>/dev/null || echo 0) + 1 ))
echo $n > "$log.calls"
line=$(sed -n "${n}p" "$log.plan" 2>/dev/null)
printf '%s' "${line#*:}" >&2
exit "${line%%:*}"
)sh";

// Redirects PATH, TMPDIR and the app's channel endpoint for each test and puts them back
// afterwards. The scripts, their plans and logs and the temporary root all live under root_, so
// one removal clears them.
class DocumentShareServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and not a literal.
    std::string t = fs::temp_directory_path() / "document-share-XXXXXX";
    root_ = ::mkdtemp(t.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "tmp");
    for (const char* name : {"xdg-open", "xdg-email"}) {
      // Both names get the same script, which tells itself apart by the basename of $0. Without
      // the execute permission set next, the lookup would pass over it to a real program further
      // along PATH.
      std::ofstream(root_ / "bin" / name) << kStub;
      fs::permissions(root_ / "bin" / name, fs::perms::owner_all);
    }
    // Copied into a string, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    oldPath_ = std::getenv("PATH");
    const char* oldTmp = std::getenv("TMPDIR");
    // Keeps an unset TMPDIR apart from an empty one, so that TearDown can unset it again.
    oldTmp_ = oldTmp ? std::optional<std::string>(oldTmp) : std::nullopt;
    ::setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    ::setenv("STUB_DIR", root_.c_str(), 1);
    // The service speaks through the app end of the hub, and dialog_ answers at the platform end.
    ui::setAppEndpoint(&hub_.app());
    // The handler reads chosen_ when it is called, so a test can change the answer between two
    // saves.
    dialog_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      dialogCalls_.push_back(call);
      co_return chosen_;
    });
  }
  void TearDown() override {
    // The endpoint points into hub_, a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    ui::setAppEndpoint(nullptr);
    // The private folder belongs to a process-wide instance that outlives the fixture, so each
    // test clears it before its own root_ goes.
    files::PrivateTempDir::instance().removeAll();
    ::setenv("PATH", oldPath_.c_str(), 1);
    if (oldTmp_)
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(root_);
  }

  // Rewrites the plan but not the script's run count: after one run, a new plan is read from its
  // second line unless the .calls file is removed.
  void plan(const std::string& program, const std::string& lines) {
    std::ofstream(root_ / (program + ".plan")) << lines;
  }
  // The arguments of each run of program.
  std::vector<std::vector<std::string>> runs(const std::string& program) {
    // Starts with one empty entry to collect into, and each "--" opens another, so a spare one is
    // left at the end and dropped. Without a log, dropping it leaves no runs. An argument that
    // held a line break would show up as two.
    std::vector<std::vector<std::string>> out(1);
    std::istringstream in(readAll(root_ / (program + ".argv")));
    for (std::string line; std::getline(in, line);) {
      if (line == "--")
        out.emplace_back();
      else
        out.back().push_back(line);
    }
    out.pop_back();
    return out;
  }
  std::string privateFolder() { return files::PrivateTempDir::instance().path(); }

  DocumentShareService& service_ = DocumentShareService::instance();
  fs::path root_;
  std::string oldPath_;
  std::optional<std::string> oldTmp_;
  // Must be declared before dialog_, which takes the address of its platform end; members are
  // constructed in order of declaration.
  ui::MessageHub hub_;
  ui::MethodChannel dialog_{"baltrune/file_selector", &hub_.platform()};
  std::vector<MethodCall> dialogCalls_;
  // Starts as null, which downloadPdf takes for a dismissed dialog, so a test that sets nothing
  // plays a user who cancels.
  base::Json chosen_;
};

// The path row shows the rule at work on separators: slashes turn into underscores while dots
// stay, so "../../etc/passwd" becomes the single name ".._.._etc_passwd".
TEST(DocumentSafeFileNameTest, KeepsPlainNamesAndFoldsTheRest) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"", "document"},
      {"   ", "document"},
      {"  Quote 12  ", "Quote 12"},
      {"PO-1042 / Smith & Sons", "PO-1042 _ Smith _ Sons"},
      {"a//&&b", "a_b"},
      {"Café Nº5", "Caf_ N_5"},
      {"INV-7.pdf", "INV-7"},
      {"INV-7.PDF", "INV-7.PDF"},
      {"INV-7.pdf.pdf", "INV-7.pdf"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"tab\there", "tab_here"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DocumentShareService::safeFileName(c.name), c.want) << c.name;
  }
}

TEST_F(DocumentShareServiceTest, APreviewThatFailsOnceIsTriedAgain) {
  // The first run exits with 4 and the second with 0, so wait must return without throwing.
  plan("xdg-open", "4:no viewer yet\n0:\n");
  wait(service_.previewPdf(kPdf, "Quote 12"));
  const auto calls = runs("xdg-open");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& args : calls) {
    ASSERT_EQ(args.size(), 1u);
    const fs::path file = args[0];
    EXPECT_EQ(file.parent_path(), privateFolder());
    EXPECT_EQ(file.filename().string().rfind("Quote 12_", 0), 0u) << file;
    EXPECT_EQ(file.extension(), ".pdf");
    // The file must outlast the preview call, because xdg-open can hand it to a viewer and exit
    // before the viewer has read it.
    EXPECT_EQ(readAll(file), std::string(kPdf.begin(), kPdf.end()));
  }
}

TEST_F(DocumentShareServiceTest, APreviewFailingTwiceReportsTheFirstFailure) {
  struct Case {
    const char* plan;
    bool programThere;
    std::string want;  // the message starts with it
  } cases[] = {
      {"4:no viewer yet\n3:still none\n", true,
       "Could not open PDF preview: xdg-open failed: no viewer yet"},
      {"", false, "Could not open PDF preview: Failed to execute child process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Resets the script's count, so that the row's plan is read from its first line.
    fs::remove(root_ / "xdg-open.calls");
    plan("xdg-open", c.plan);
    // A PATH that leads nowhere makes the launch itself fail, as opposed to a program that exits
    // with an error. It stays that way until TearDown, so a row that needs the script cannot
    // follow this one.
    if (!c.programThere) ::setenv("PATH", (root_ / "nothing").c_str(), 1);
    try {
      wait(service_.previewPdf(kPdf, " "));
      ADD_FAILURE() << "the preview did not fail";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.want, 0), 0u) << e.what();
      // The script's text is known to the letter; a failed launch adds details of its own, so that
      // message is compared only by its beginning.
      if (c.programThere) EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
  // A blank title names the file "document_…".
  const auto calls = runs("xdg-open");
  // Both runs come from the first row, since the second row never reached the script.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(fs::path(calls[0][0]).filename().string().rfind("document_", 0), 0u);
}

TEST_F(DocumentShareServiceTest, APlantedLinkIsNotFollowedAndTheFolderGoesAtCleanup) {
  // Holding the clock still makes the millisecond stamp predictable, so the link can be planted
  // under the very name that the preview will ask for.
  base::FakeClock clock;
  const std::string ms = std::to_string(base::DateTime::now().millisecondsSinceEpoch());
  const std::string folder = privateFolder();
  std::ofstream(root_ / "victim") << "keep me";
  fs::create_symlink(root_ / "victim", folder + "/PO 7_" + ms + ".pdf");
  plan("xdg-open", "0:\n");
  wait(service_.previewPdf(kPdf, "PO 7"));
  EXPECT_EQ(readAll(root_ / "victim"), "keep me");
  const auto calls = runs("xdg-open");
  ASSERT_EQ(calls.size(), 1u);
  // The name is taken by the link, so the file gets "-2" before its extension and the bytes go
  // there.
  EXPECT_EQ(calls[0], std::vector<std::string>{folder + "/PO 7_" + ms + "-2.pdf"});
  EXPECT_EQ(readAll(calls[0][0]), std::string(kPdf.begin(), kPdf.end()));

  files::PrivateTempDir::instance().removeAll();
  EXPECT_FALSE(fs::exists(folder));
  // Removing the folder deletes the link itself and leaves the file it points to.
  EXPECT_EQ(readAll(root_ / "victim"), "keep me");
}

TEST_F(DocumentShareServiceTest, ShareOpensAMessageWithSubjectTextAndTheFile) {
  plan("xdg-email", "0:\n0:\n");
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "Invoice INV-7", "Thanks for your business")),
            std::nullopt);
  // The same subject without a text leaves out "--body" and its value, which makes four arguments.
  // The path has to differ, because the first attachment still holds the plain name.
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "Invoice INV-7")), std::nullopt);
  const auto calls = runs("xdg-email");
  ASSERT_EQ(calls.size(), 2u);
  const std::string first = privateFolder() + "/Invoice INV-7.pdf";
  EXPECT_EQ(calls[0], (std::vector<std::string>{"--subject", "Invoice INV-7", "--body",
                                                "Thanks for your business", "--attach", first}));
  ASSERT_EQ(calls[1].size(), 4u);
  EXPECT_EQ(calls[1][2], "--attach");
  EXPECT_NE(calls[1][3], first);
  for (const auto& args : calls)
    EXPECT_EQ(readAll(args.back()), std::string(kPdf.begin(), kPdf.end()));
  // An exit code of 0 ends the share, so the save dialog must not have been asked.
  EXPECT_TRUE(dialogCalls_.empty());
}

TEST_F(DocumentShareServiceTest, AGivenFileNameNamesTheAttachmentAndTheSavedCopy) {
  // The second run fails on purpose: the given name is seen first on an attachment and then as the
  // dialog's suggestion.
  plan("xdg-email", "0:\n3:no mail program\n");
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "Baltrune Shop load", std::nullopt,
                                   "shop_report_shopLoad_20240305_1407.pdf")),
            std::nullopt);
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "Baltrune Shop load", std::nullopt,
                                   "shop_report_shopLoad_20240305_1408.pdf")),
            std::nullopt);
  const auto calls = runs("xdg-email");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "--subject", "Baltrune Shop load", "--attach",
                          privateFolder() + "/shop_report_shopLoad_20240305_1407.pdf"}));
  ASSERT_EQ(dialogCalls_.size(), 1u);
  // The suggestion comes from the given name and not from the subject, and has lost its ".pdf".
  EXPECT_EQ(dialogCalls_[0].arguments["suggestedName"], "shop_report_shopLoad_20240305_1408");
}

TEST_F(DocumentShareServiceTest, WithoutAMailComposerShareFallsBackToSaving) {
  plan("xdg-email", "3:no mail program\n3:no mail program\n");
  // Dismissing the dialog is no failure of a share.
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "PO 12", "See attached")), std::nullopt);
  ASSERT_EQ(dialogCalls_.size(), 1u);
  EXPECT_EQ(dialogCalls_[0].method, "saveFile");
  EXPECT_EQ(dialogCalls_[0].arguments["suggestedName"], "PO 12");

  // The chosen path has no extension, so the file is expected at po.pdf.
  chosen_ = (root_ / "po").string();
  EXPECT_EQ(wait(service_.sharePdf(kPdf, "PO 12")), std::nullopt);
  EXPECT_EQ(readAll(root_ / "po.pdf"), std::string(kPdf.begin(), kPdf.end()));
}

TEST_F(DocumentShareServiceTest, SavingGoesWhereTheDialogSays) {
  struct Case {
    const char* fileName;
    base::Json chosen;
    std::optional<std::string> result;
    const char* suggested;
    const char* written;  // relative to the test's folder; none when nothing is written
  } cases[] = {
      {"INV-7.pdf", nullptr, "Save cancelled.", "INV-7", nullptr},
      {"INV-7.pdf", "   ", "Save cancelled.", "INV-7", nullptr},
      {"INV-7.pdf", "INV-7", std::nullopt, "INV-7", "INV-7.pdf"},
      {"INV-7.PDF", "Chosen.PDF", std::nullopt, "INV-7.PDF", "Chosen.PDF"},
      {"Quote", "quote.pdf", std::nullopt, "Quote", "quote.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName + (" " + c.chosen.dump()));
    dialogCalls_.clear();
    // Rows that write a file get their choice placed under root_; the null and the blank text
    // reach the service as they are.
    chosen_ = c.chosen.is_string() && c.written
                  ? base::Json((root_ / c.chosen.get<std::string>()).string())
                  : c.chosen;
    EXPECT_EQ(wait(service_.downloadPdf(kPdf, c.fileName)), c.result);
    ASSERT_EQ(dialogCalls_.size(), 1u);
    EXPECT_EQ(dialogCalls_[0].method, "saveFile");
    EXPECT_EQ(dialogCalls_[0].arguments["title"], "Save PDF");
    EXPECT_EQ(dialogCalls_[0].arguments["suggestedName"], c.suggested);
    EXPECT_EQ(dialogCalls_[0].arguments["acceptedTypes"][0]["extensions"],
              base::Json::array({"pdf"}));
    if (c.written) {
      EXPECT_EQ(readAll(root_ / c.written), std::string(kPdf.begin(), kPdf.end()));
      // Removed so that the sweep after the loop finds only directories.
      fs::remove(root_ / c.written);
    }
  }
  // Only the files written above were ever there: no second extension, nothing left over.
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }

  // The parent folder does not exist, so writing fails after a valid choice has been made.
  chosen_ = (root_ / "missing" / "x.pdf").string();
  const auto failure = wait(service_.downloadPdf(kPdf, "x"));
  ASSERT_TRUE(failure);
  // The text must differ from the one for a dismissal, because sharePdf reports that one as no
  // failure.
  EXPECT_NE(*failure, kSaveCancelled);
}

}  // namespace
}  // namespace app
