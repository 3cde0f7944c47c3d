// The app's side of printing against a fake print dialog: the bytes reach it in a private file
// under the default job name, and the file is gone once the dialog has closed, however it closed.
#include "plugins/printing/printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "base/run_loop.h"
#include "plugins/printing/testing/fake_printer.h"

namespace {

namespace fs = std::filesystem;

class PrintingClientTest : public ::testing::Test {
 protected:
  // printPdf opens its channel without naming an endpoint, so the hub's app side is made the
  // default here and cleared after each test.
  void SetUp() override { ui::setAppEndpoint(&hub_.app()); }
  void TearDown() override { ui::setAppEndpoint(nullptr); }

  // Declared before the printer, whose constructor attaches to the hub, so it is built first and
  // destroyed last.
  ui::MessageHub hub_;
  plugins::testing::FakePrinter printer_{hub_};
};

// The NUL and the byte 0xff show up any handling as text, which could cut the data short or change
// it.
const std::vector<std::uint8_t> kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\0', 0xff};

TEST_F(PrintingClientTest, TheBytesWaitInAPrivateFileThatIsRemovedWhenTheDialogCloses) {
  const struct {
    const char* name;
    bool cancel;
    std::optional<std::string> jobName;
    const char* wantName;
    bool printed;
  } cases[] = {
      {"printed", false, std::nullopt, "Document", true},
      {"cancelled", true, std::nullopt, "Document", false},
      {"named", false, "Traveler 12", "Traveler 12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake keeps its jobs, so they are dropped to let the count of one hold for each case.
    printer_.jobs.clear();
    printer_.cancel = c.cancel;
    // Without a name the argument is left out altogether, so the default in the declaration is
    // what gets tested.
    auto done = c.jobName ? plugins::printPdf(kPdf, *c.jobName) : plugins::printPdf(kPdf);
    EXPECT_EQ(base::runUntil(done), c.printed);
    ASSERT_EQ(printer_.jobs.size(), 1u);
    const auto& job = printer_.jobs[0];
    EXPECT_EQ(job.name, c.wantName);
    EXPECT_EQ(job.bytes, kPdf);
    EXPECT_EQ(job.fileMode, 0600u);
    EXPECT_EQ(job.folderMode, 0700u);
    EXPECT_FALSE(fs::exists(job.path));
  }
}

TEST_F(PrintingClientTest, AFailedPrintReachesTheCallerAndRemovesTheFile) {
  printer_.failure = "the chosen printer does not take PDF documents";
  auto done = plugins::printPdf(kPdf);
  try {
    base::runUntil(done);
    ADD_FAILURE() << "the failure was not reported";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("does not take PDF documents"), std::string::npos)
        << e.what();
  }
  // The fake records the job before it fails, so the path is known and its removal can be checked.
  ASSERT_EQ(printer_.jobs.size(), 1u);
  EXPECT_FALSE(fs::exists(printer_.jobs[0].path));
}

TEST_F(PrintingClientTest, TheFileStaysWhileTheDialogIsOpen) {
  printer_.hold = true;
  auto done = plugins::printPdf(kPdf);
  while (printer_.jobs.empty()) base::detail::runLoopStep();
  // The fake has the job but waits for release, so printPdf has no answer yet and must not have
  // removed the file.
  EXPECT_TRUE(fs::exists(printer_.jobs[0].path));
  EXPECT_FALSE(done.isReady());
  printer_.release.complete();
  EXPECT_TRUE(base::runUntil(done));
  EXPECT_FALSE(fs::exists(printer_.jobs[0].path));
}

}  // namespace
