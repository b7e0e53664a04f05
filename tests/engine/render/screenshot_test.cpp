// The screenshot service: file-name checks, the folder, queueing, unique names, fulfilment by the
// windowed host or the headless off-screen writer, and dropping when there is no renderer.
#include "engine/render/screenshot.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using eng::LogLevel;
using eng::ScreenshotRequest;
namespace SC = eng::ScreenCapture;

bool WriteFile(const ScreenshotRequest& r) {
    std::ofstream f(r.path, std::ios::binary);
    f << "png";
    return static_cast<bool>(f);
}

class ScreenCaptureTest : public testsupport::EngineTest {
  protected:
    // The writer and the queue belong to the service, not to this fixture, so both are cleared
    // here. A writer left behind could still refer to a finished test's locals, as the lambda
    // capturing `seen` by reference would.
    ~ScreenCaptureTest() override {
        SC::SetOffscreenWriter({});
        SC::DropPending("test ended");
    }
    fs::path Folder() const { return userDir_.path() / "ScreenShots"; }
};

TEST_F(ScreenCaptureTest, FileNamesAreSinglePngComponents) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"Shot_260131_173005.png", true},
        {"UPPER.PNG", true},
        {"with space.png", true},
        {"", false},
        {".png", false},
        {"shot.jpg", false},
        {"shot.png.txt", false},
        {"a/b.png", false},
        {"../up.png", false},
        {"..\\up.png", false},
        {"/abs.png", false},
        {"line\nbreak.png", false},
        {"x.png/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::IsValidFileName(c.name), c.ok);
        // Cleared for each case, so a refusal logged for one name cannot satisfy the check for the
        // next.
        log.Clear();
        EXPECT_EQ(SC::CaptureScreenshot(c.name).has_value(), c.ok);
        EXPECT_EQ(log.Contains("refused file name"), !c.ok);
    }
    // The extension is right, so only the length of 304 characters can get this name refused.
    EXPECT_FALSE(SC::IsValidFileName(std::string(300, 'a') + ".png"));
    // The explicit length of 8 keeps the embedded NUL and the ".png" after it. Built from the
    // literal alone, the string would end at "nul" and be refused merely for lacking an extension.
    EXPECT_FALSE(SC::IsValidFileName(std::string("nul\0.png", 8)));
}

TEST_F(ScreenCaptureTest, QueuesIntoTheUserFolderAndCreatesIt) {
    ASSERT_FALSE(fs::exists(Folder()));
    auto path = SC::CaptureScreenshot("a.png", 2);
    ASSERT_TRUE(path);
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_EQ(fs::path(*path), Folder() / "a.png");
    EXPECT_EQ(fs::path(SC::FolderPath()), Folder());
    ASSERT_EQ(SC::Pending().size(), 1u);
    EXPECT_EQ(SC::Pending()[0].superSize, 2);
    // Nothing is written at the call.
    EXPECT_FALSE(fs::exists(*path));
}

TEST_F(ScreenCaptureTest, SuperSizeIsClamped) {
    for (auto [asked, got] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {100, SC::kMaxSuperSize}}) {
        // Empties the queue so that Pending()[0] below is the request of this case and not an
        // earlier one.
        SC::DropPending("next case");
        ASSERT_TRUE(SC::CaptureScreenshot("s.png", asked));
        EXPECT_EQ(SC::Pending()[0].superSize, got) << asked;
    }
}

TEST_F(ScreenCaptureTest, ATakenNameGetsASuffixInsteadOfReplacingAPicture) {
    auto first = SC::CaptureScreenshot("same.png");
    // No file exists yet, so the clash can only be found by looking at the queued requests.
    auto second = SC::CaptureScreenshot("same.png");  // still queued
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fs::path(*second).filename(), "same_2.png");
    SC::FulfilPending(WriteFile);
    // The queue is empty again, so this time the files on disk count: same.png and same_2.png are
    // taken, and 3 is the first free suffix.
    auto third = SC::CaptureScreenshot("same.png");  // both files exist now
    ASSERT_TRUE(third);
    EXPECT_EQ(fs::path(*third).filename(), "same_3.png");
}

TEST_F(ScreenCaptureTest, HeadlessWithoutARendererDropsAtTheEndOfTheFrame) {
    ASSERT_TRUE(SC::CaptureScreenshot("drop.png"));
    Step();
    EXPECT_TRUE(SC::Pending().empty());
    EXPECT_EQ(log.CountContaining("Screenshot not taken (no renderer in headless mode)"), 1);
    EXPECT_FALSE(fs::exists(Folder() / "drop.png"));
}

TEST_F(ScreenCaptureTest, HeadlessOffscreenWriterFulfilsAfterTheFrame) {
    std::vector<ScreenshotRequest> seen;
    // Each request is copied, because the queue has already let go of it when the checks after
    // Step() run.
    SC::SetOffscreenWriter([&](const ScreenshotRequest& r) {
        seen.push_back(r);
        return WriteFile(r);
    });
    auto path = SC::CaptureScreenshot("kept.png", 3);
    ASSERT_TRUE(path);
    EXPECT_TRUE(seen.empty());
    Step();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, *path);
    EXPECT_EQ(seen[0].superSize, 3);
    EXPECT_TRUE(fs::exists(*path));
    EXPECT_EQ(log.Count(LogLevel::Info, "Screenshot saved: " + *path), 1);
    EXPECT_TRUE(SC::Pending().empty());
}

TEST_F(ScreenCaptureTest, WindowedRequestsWaitForTheHost) {
    eng::Engine::Options o;
    o.headless = false;
    Restart(o);
    ASSERT_TRUE(SC::CaptureScreenshot("host.png"));
    // Several frames pass to show that the engine neither drops nor writes the request by itself
    // when it is not headless.
    Step(3);
    ASSERT_EQ(SC::Pending().size(), 1u);
    SC::FulfilPending(WriteFile);
    EXPECT_TRUE(SC::Pending().empty());
    EXPECT_TRUE(fs::exists(Folder() / "host.png"));
}

TEST_F(ScreenCaptureTest, FailingWritersAreReportedAndTheQueueStillEmpties) {
    ASSERT_TRUE(SC::CaptureScreenshot("false.png"));
    ASSERT_TRUE(SC::CaptureScreenshot("throws.png"));
    // Covers both ways a writer can fail, a false result and an exception. The throw must not
    // escape FulfilPending, and its text is expected in the log after the file name.
    SC::FulfilPending([](const ScreenshotRequest& r) -> bool {
        if (r.path.ends_with("throws.png")) throw std::runtime_error("disk full");
        return false;
    });
    EXPECT_TRUE(SC::Pending().empty());
    EXPECT_EQ(log.CountContaining("Screenshot could not be saved"), 2);
    EXPECT_TRUE(log.Contains("throws.png: disk full"));
}

TEST_F(ScreenCaptureTest, AFullQueueRefusesMore) {
    // Each name is different, so the refusal that follows comes from the queue's length and not
    // from a name clash.
    for (size_t i = 0; i < SC::kMaxPending; ++i)
        ASSERT_TRUE(
            SC::CaptureScreenshot(std::string("q").append(std::to_string(i)).append(".png")));
    EXPECT_FALSE(SC::CaptureScreenshot("one_more.png"));
    EXPECT_TRUE(log.Contains("already waiting"));
    EXPECT_EQ(SC::Pending().size(), SC::kMaxPending);
}

TEST_F(ScreenCaptureTest, AnUnusableFolderIsReported) {
    // A regular file used as the data path makes it impossible to create a folder beneath it,
    // whatever user runs the test.
    const fs::path blocker = userDir_.path() / "file";
    std::ofstream(blocker) << "x";
    eng::Application::SetPersistentDataPath(blocker.string());
    EXPECT_FALSE(SC::CaptureScreenshot("x.png"));
    eng::Application::SetPersistentDataPath(userDir_.str());
    EXPECT_TRUE(log.Contains("cannot create the folder"));
    EXPECT_TRUE(SC::Pending().empty());
}

}  // namespace
