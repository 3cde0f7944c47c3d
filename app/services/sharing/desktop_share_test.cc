// Sharing a file on the desktop with the save dialog and the mail composer answered by the test.
#include "app/services/sharing/desktop_share.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/files/private_temp.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// A file that cannot be opened reads as an empty string, so comparing two files with this shows
// nothing if both are missing.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Plays the platform's side of both channels: the handlers record each call and answer from chosen
// and refuse, which a test sets before it shares.
class DesktopShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before a
    // test reads or copies the file.
    std::ofstream(dir_ + "/baltrune_debug.log") << "[2026-03-05T14:03:07] INFO [Sync] started\n";
    // The code under test makes its channel by name alone; this endpoint is what leads its calls
    // to the handlers below.
    setAppEndpoint(&hub_.app());
    dialog_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      dialogCalls.push_back(call);
      co_return chosen;
    });
    launcher_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      opened.push_back(requireArgument<std::string>(call, "url"));
      if (refuse) throw PlatformException("no_handler", "no mail program");
      co_return base::Json();
    });
  }
  // hub_ is destroyed with the fixture, so the endpoint must not go on pointing to it.
  void TearDown() override { setAppEndpoint(nullptr); }
  // The three values fill path, mimeType and subject. With bytes left unset, this is a file on
  // disk.
  base::Future<void> share() {
    return shareFileOnDesktop({dir_ + "/baltrune_debug.log", "text/plain", "Baltrune debug log"});
  }

  // Members are built in this order and destroyed in reverse: dir_ needs scratch_, and the two
  // channels hold a pointer to hub_.
  files::PrivateTempDir scratch_;
  const std::string dir_ = scratch_.path();
  MessageHub hub_;
  MethodChannel dialog_{"baltrune/file_selector", &hub_.platform()};
  MethodChannel launcher_{plugins::kUrlLauncherChannel, &hub_.platform()};
  std::vector<MethodCall> dialogCalls;
  // Starts as JSON null, which is not a string and so stands for a cancelled dialog.
  base::Json chosen;
  std::vector<std::string> opened;
  bool refuse = false;
};

TEST_F(DesktopShareTest, TheCopyGoesWhereTheUserSaysAndAMessageOpens) {
  chosen = dir_ + "/sent log.txt";
  base::runUntil(share());
  ASSERT_EQ(dialogCalls.size(), 1u);
  EXPECT_EQ(dialogCalls[0].method, "saveFile");
  EXPECT_EQ(dialogCalls[0].arguments["title"], "Baltrune debug log");
  EXPECT_EQ(dialogCalls[0].arguments["suggestedName"], "baltrune_debug.log");
  EXPECT_EQ(dialogCalls[0].arguments["acceptedTypes"][0]["mimeTypes"],
            base::Json::array({"text/plain"}));
  EXPECT_EQ(readAll(dir_ + "/sent log.txt"), readAll(dir_ + "/baltrune_debug.log"));
  ASSERT_EQ(opened.size(), 1u);
  // The message names the copy; the temporary folder's name holds no character to escape.
  std::string body;
  // Escapes by hand instead of calling encodeComponent, so that the encoding is checked as well.
  for (char c : dir_ + "/sent log.txt")
    body += c == '/' ? "%2F" : c == ' ' ? "%20" : std::string(1, c);
  EXPECT_EQ(opened[0], "mailto:?subject=Baltrune%20debug%20log&body=" + body);
}

TEST_F(DesktopShareTest, CancellingSharesNothingAndFailuresReachTheCaller) {
  // chosen has not been set yet, so the dialog answers null.
  base::runUntil(share());
  EXPECT_EQ(dialogCalls.size(), 1u);
  EXPECT_TRUE(opened.empty());

  // Saving over the file itself leaves it whole.
  chosen = dir_ + "/baltrune_debug.log";
  base::runUntil(share());
  EXPECT_EQ(readAll(dir_ + "/baltrune_debug.log"), "[2026-03-05T14:03:07] INFO [Sync] started\n");

  // chosen still names the source file, so no copy is made and the error comes from the mail
  // launcher.
  refuse = true;
  EXPECT_THROW(base::runUntil(share()), std::runtime_error);
  // copy_file does not create folders, so this share fails at the copy.
  chosen = dir_ + "/missing-folder/log.txt";
  EXPECT_ANY_THROW(base::runUntil(share()));
}

TEST_F(DesktopShareTest, AnInMemoryFileIsWrittenOnlyWhereTheUserSays) {
  const std::string text = "part_number\nP-1\n";
  // file is passed by value to each share below, so the same object serves both the cancelled and
  // the completed one.
  const SharedFile file = SharedFile::inMemory(files::Bytes(text.begin(), text.end()),
                                               "report-20240305_1407.csv", "text/csv", "Report");
  base::runUntil(shareFileOnDesktop(file));  // cancelled: nothing anywhere
  ASSERT_EQ(dialogCalls.size(), 1u);
  EXPECT_EQ(dialogCalls[0].arguments["suggestedName"], "report-20240305_1407.csv");
  EXPECT_TRUE(opened.empty());

  chosen = dir_ + "/saved.csv";
  base::runUntil(shareFileOnDesktop(file));
  EXPECT_EQ(readAll(dir_ + "/saved.csv"), text);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DesktopShareTest, SeveralFilesAreCopiedIntoTheChosenFolderAndOneMessageNamesThem) {
  const std::string out = dir_ + "/out";
  std::filesystem::create_directory(out);
  // A second file with different contents shows that each copy gets its own text.
  std::ofstream(dir_ + "/b.csv") << "B\n";
  const SharedFiles files{{dir_ + "/baltrune_debug.log", dir_ + "/b.csv"}, "text/csv", "Two"};

  base::runUntil(shareFilesOnDesktop(files));  // no folder chosen
  ASSERT_EQ(dialogCalls.size(), 1u);
  EXPECT_EQ(dialogCalls[0].method, "openDirectory");
  EXPECT_EQ(dialogCalls[0].arguments["title"], "Two");
  EXPECT_TRUE(opened.empty());

  chosen = out;
  base::runUntil(shareFilesOnDesktop(files));
  EXPECT_EQ(readAll(out + "/baltrune_debug.log"), readAll(dir_ + "/baltrune_debug.log"));
  EXPECT_EQ(readAll(out + "/b.csv"), "B\n");
  ASSERT_EQ(opened.size(), 1u);
  // The paths are joined by a newline in the order given, with none after the last, and the joined
  // text is encoded as a whole.
  EXPECT_EQ(opened[0], "mailto:?subject=Two&body=" +
                           http::encodeComponent(out + "/baltrune_debug.log\n" + out + "/b.csv"));

  // refuse is false here, so the error can only come from copying; the message count staying at 1
  // shows that no mail was opened.
  chosen = dir_ + "/missing-folder";
  EXPECT_ANY_THROW(base::runUntil(shareFilesOnDesktop(files)));
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace app
