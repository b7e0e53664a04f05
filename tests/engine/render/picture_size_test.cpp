// The picture size reader: sizes come only from a well-formed PNG header in the pictures folder.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/render/render.h"
#include "support/engine_fixture.h"

namespace {

using testsupport::TempDir;

// Checks the size reader by writing hand-made bytes into a temporary data folder and asking
// eng::Pictures::GetSize for the picture by name. Header builds the PNG signature and one IHDR
// chunk, 33 bytes in all, Cut shortens such a buffer and the fixture's Write puts it on disk. The
// fixture points the global data path at its own folder for the length of a test, so Write and the
// reader work on the same files.
std::vector<std::uint8_t> Header(std::uint32_t width, std::uint32_t height,
                                 std::uint32_t ihdrLength = 13) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG stores integers high byte first, hence the shifts 24, 16, 8, 0: a width of 540 becomes
    // 00 00 02 1C.
    for (std::uint32_t v : {ihdrLength, 0x49484452u /* IHDR */, width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back((v >> shift) & 0xFF);
    // Five bytes complete the 13 of the IHDR data after width and height; the last four fill the
    // place of the checksum.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
}

class PictureSizeTest : public ::testing::Test {
  protected:
    // The old path is saved before SetDataPath replaces it. The pictures folder must be made here
    // because ofstream creates no folders.
    PictureSizeTest() : previousDataPath_(eng::Application::dataPath()) {
        std::filesystem::create_directories(dir.path() / "pictures");
        eng::Application::SetDataPath(dir.str());
    }
    ~PictureSizeTest() override { eng::Application::SetDataPath(previousDataPath_); }
    void Write(const std::string& file, const std::vector<std::uint8_t>& bytes) {
        // Binary mode keeps the line-end bytes in the signature from being translated on platforms
        // that do so.
        std::ofstream(dir.path() / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string previousDataPath_;
    TempDir dir;
};

TEST_F(PictureSizeTest, HeaderFieldsDecideTheSize) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool known;
        float width, height;
    };
    // The limits lie on both sides of 2^31-1. 0x7FFFFFFF has no exact float and rounds to
    // 2147483648. The cut at 20 bytes ends just after the width (8 + 4 + 4 + 4), so the height is
    // missing.
    const std::vector<Case> cases = {
        {"a small picture", Header(540, 960), true, 540, 960},
        {"the largest PNG size", Header(0x7FFFFFFF, 1), true, 2147483648.0f, 1},
        {"a zero width", Header(0, 5), false, 0, 0},
        {"a width beyond 2^31-1", Header(0x80000000u, 5), false, 0, 0},
        {"a height of 2^32-1", Header(5, 0xFFFFFFFFu), false, 0, 0},
        {"an IHDR chunk that is not 13 bytes", Header(4, 4, 12), false, 0, 0},
        {"a file cut inside the header", Cut(Header(4, 4), 20), false, 0, 0},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, so a size remembered from an earlier "p" would
        // fail the test.
        Write("pictures/p.png", c.bytes);
        eng::Vector2 size{-1, -1};
        EXPECT_EQ(eng::Pictures::GetSize("p", size), c.known) << c.what;
        if (c.known) {
            EXPECT_EQ(size.x, c.width) << c.what;
            EXPECT_EQ(size.y, c.height) << c.what;
        }
    }
}

TEST_F(PictureSizeTest, NamesStayInThePicturesFolder) {
    Write("pictures/p.png", Header(3, 7));
    // A well-formed picture outside the folder, so that refusing "../outside" below is due to the
    // name and not to a missing or broken file.
    Write("outside.png", Header(3, 7));
    eng::Vector2 size;
    EXPECT_TRUE(eng::Pictures::GetSize("p", size));
    EXPECT_TRUE(eng::Pictures::GetSize("p.png", size));
    // A dot in a folder name is no extension: ".png" is still added.
    std::filesystem::create_directories(dir.path() / "pictures" / "v1.2");
    Write("pictures/v1.2/q.png", Header(3, 7));
    EXPECT_TRUE(eng::Pictures::GetSize("v1.2/q", size));
    EXPECT_FALSE(eng::Pictures::GetSize("../outside", size));
    EXPECT_FALSE(eng::Pictures::GetSize("/etc/passwd", size));
    // The system would stop reading the name at the NUL and open "p.png": another file than named.
    EXPECT_FALSE(eng::Pictures::GetSize(std::string("p.png\0.txt", 10), size));
}

}  // namespace
