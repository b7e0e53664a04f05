/*
 * Pins down the byte format that MeshSerializer writes and reads, and the meshes and blocks it
 * refuses. Small helpers build a known triangle and the five leading bytes by hand, so sizes,
 * offsets and values are worked out apart from the serializer. Output of WriteMesh is compared
 * byte by byte, then fed back through ReadMesh to measure the quantisation error. The failure
 * tests cut or patch a valid block and compare the exception text.
 */
#include "core/mesh_serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The ranges differ per axis (x 0 to 1, y 0 to 2, z -1 to 0), so swapped axes or swapped bounds
// show up in the layout test.
eng::Mesh Triangle() {
    eng::Mesh m;
    m.name = "tri";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, -1}};
    m.triangles = {0, 1, 2};
    return m;
}

// Each optional list has one entry per vertex, because WriteMesh refuses a mesh whose normals do
// not match its vertices. Tangent w takes both signs.
eng::Mesh FullTriangle() {
    eng::Mesh m = Triangle();
    m.normals = {{0, 0, -1}, {0, 0, 1}, {0.6f, 0.8f, 0}};
    m.tangents = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 0, 1}};
    m.uv = {{0, 0}, {1, 0}, {0.5f, 1}};
    return m;
}

// Returns the exception text, or an empty string when the block reads without error, so a
// successful read cannot match an expected message.
std::string ReadError(const Bytes& b) {
    try {
        MeshSerializer::ReadMesh(b);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Low byte first: 64001 is 0xFA01 and becomes 0x01, 0xFA.
Bytes Header(std::uint16_t vertices, std::uint16_t triangles, std::uint8_t format) {
    return {std::uint8_t(vertices & 0xFF), std::uint8_t(vertices >> 8),
            std::uint8_t(triangles & 0xFF), std::uint8_t(triangles >> 8), format};
}

TEST(MeshSerializerTest, BlockSizesAndFormats) {
    struct Case {
        const char* what;
        eng::Mesh mesh;
        bool saveTangents;
        // Header 5, bounds 24, then 6 bytes per vertex and 6 per triangle: 53 for the bare
        // triangle. Normals add 3 per vertex, UVs 16 plus 4 per vertex, tangents 4 per vertex. An
        // empty mesh ends after the header, without bounds.
        std::size_t size;
        // Sum of section bits: 1 positions, 2 normals, 4 tangents, 8 UVs. So 11 = 1 + 2 + 8, and
        // 15 adds the tangents.
        std::uint8_t format;
    };
    eng::Mesh noTangents = FullTriangle();
    // With no tangents in the mesh, saveTangents = true must not set bit 4.
    noTangents.tangents.clear();
    const Case cases[] = {
        {"positions only", Triangle(), true, 2 + 2 + 1 + 24 + 18 + 6, 1},
        {"normals and uv", noTangents, true, 53 + 9 + 16 + 12, 11},
        {"tangents not saved", FullTriangle(), false, 90, 11},
        {"tangents saved", FullTriangle(), true, 90 + 12, 15},
        {"empty mesh", eng::Mesh{}, true, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes b = MeshSerializer::WriteMesh(&c.mesh, c.saveTangents);
        // Must be fatal: the next check slices five bytes and would run past the end of a shorter
        // block.
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 5),
                  Header(std::uint16_t(c.mesh.vertices.size()),
                         std::uint16_t(c.mesh.triangles.size() / 3), c.format));
    }
}

TEST(MeshSerializerTest, FieldLayout) {
    const eng::Mesh tri = Triangle();
    const Bytes b = MeshSerializer::WriteMesh(&tri, false);
    // Builds the value from the highest byte down, so it tests for little-endian storage whatever
    // the byte order of the host.
    auto f32 = [&b](std::size_t at) {
        std::uint32_t u = 0;
        for (int k = 3; k >= 0; --k) u = (u << 8) | b[at + std::size_t(k)];
        return std::bit_cast<float>(u);
    };
    // Bounds: min x, max x, min y, max y, min z, max z, each grown 0.0005 around the first point.
    EXPECT_FLOAT_EQ(f32(5), -0.0005f);
    // Exactly 1, not 1.0005: only the first point is padded, and later points move a bound to
    // their own coordinate.
    EXPECT_FLOAT_EQ(f32(9), 1.0f);
    EXPECT_FLOAT_EQ(f32(13), -0.0005f);
    EXPECT_FLOAT_EQ(f32(17), 2.0f);
    EXPECT_FLOAT_EQ(f32(21), -1.0f);
    EXPECT_FLOAT_EQ(f32(25), 0.0005f);
    // Second vertex x sits on its axis maximum; the triangles close the block.
    EXPECT_EQ(b[29 + 6] | (b[29 + 7] << 8), 65535);
    EXPECT_EQ(Bytes(b.end() - 6, b.end()), (Bytes{0, 0, 1, 0, 2, 0}));

    // Normals: b = c * 127 + 128, clamped, truncated.
    eng::Mesh m = Triangle();
    // By the formula, 2 gives 382 and is clamped to 255, -2 gives -126 and is clamped to 0, and
    // 0.5 gives 191.5, cut to 191. NaN must end up as 0, which has to be settled before the
    // integer conversion, since converting NaN is undefined.
    m.normals = {{-1, 0, 1}, {2, -2, 0.5f}, {NAN, 0, 0}};
    const Bytes n = MeshSerializer::WriteMesh(&m, false);
    // Normals follow the positions: 5 + 24 + 3 * 6 = 47.
    EXPECT_EQ(Bytes(n.begin() + 47, n.begin() + 56),
              (Bytes{1, 128, 255, 255, 0, 191, 0, 128, 128}));
}

TEST(MeshSerializerTest, RoundTripPrecision) {
    eng::Mesh m;
    for (int i = 0; i < 200; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        m.vertices.push_back({std::sin(a) * 10.0f, std::cos(a) * 3.0f - 7.0f, a * 0.25f});
        const eng::Vector3 nrm = eng::Vector3(std::sin(a), std::cos(a), 0.3f).normalized();
        m.normals.push_back(nrm);
        m.tangents.push_back({-std::cos(a), std::sin(a), 0.0f, i % 2 ? 1.0f : -1.0f});
        m.uv.push_back({std::fmod(a, 1.0f), static_cast<float>(i) / 199.0f});
    }
    // A strip of 198 overlapping triangles, the last being 197, 198, 199.
    for (int i = 0; i + 2 < 200; ++i) m.triangles.insert(m.triangles.end(), {i, i + 1, i + 2});

    const eng::Mesh r = MeshSerializer::ReadMesh(MeshSerializer::WriteMesh(&m, true));
    // The size checks are fatal because the loop below indexes these lists by the source count.
    ASSERT_EQ(r.vertices.size(), m.vertices.size());
    ASSERT_EQ(r.normals.size(), m.normals.size());
    ASSERT_EQ(r.tangents.size(), m.tangents.size());
    ASSERT_EQ(r.uv.size(), m.uv.size());
    EXPECT_EQ(r.triangles, m.triangles);

    eng::Vector3 lo = m.vertices[0], hi = m.vertices[0];
    eng::Vector2 uvLo = m.uv[0], uvHi = m.uv[0];
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        lo = {std::min(lo.x, m.vertices[i].x), std::min(lo.y, m.vertices[i].y),
              std::min(lo.z, m.vertices[i].z)};
        hi = {std::max(hi.x, m.vertices[i].x), std::max(hi.y, m.vertices[i].y),
              std::max(hi.z, m.vertices[i].z)};
        uvLo = {std::min(uvLo.x, m.uv[i].x), std::min(uvLo.y, m.uv[i].y)};
        uvHi = {std::max(uvHi.x, m.uv[i].x), std::max(uvHi.y, m.uv[i].y)};
    }
    // The step depends on the range of the data, so it is recomputed from the source mesh. Padding
    // the first point by 0.0005 each way widens an axis by at most 0.001. For x, about 20 wide,
    // the step is near 0.0003.
    const eng::Vector3 step = (hi - lo + eng::Vector3(0.001f, 0.001f, 0.001f)) / 65535.0f;
    const eng::Vector2 uvStep = (uvHi - uvLo + eng::Vector2(0.002f, 0.002f)) / 65535.0f;
    // Encoding truncates instead of rounding, so a component can be off by nearly a whole step of
    // 1/127, not half of one.
    const float byteStep = 1.0f / 127.0f + 1e-6f;
    // One quantisation step, plus the float rounding of the decoded value itself.
    auto tol = [](float stepSize, float v) { return stepSize + 2e-7f * (1.0f + std::fabs(v)); };
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.vertices[i].x, m.vertices[i].x, tol(step.x, m.vertices[i].x));
        EXPECT_NEAR(r.vertices[i].y, m.vertices[i].y, tol(step.y, m.vertices[i].y));
        EXPECT_NEAR(r.vertices[i].z, m.vertices[i].z, tol(step.z, m.vertices[i].z));
        EXPECT_NEAR(r.normals[i].x, m.normals[i].x, byteStep);
        EXPECT_NEAR(r.normals[i].y, m.normals[i].y, byteStep);
        EXPECT_NEAR(r.normals[i].z, m.normals[i].z, byteStep);
        EXPECT_NEAR(r.tangents[i].x, m.tangents[i].x, byteStep);
        EXPECT_NEAR(r.tangents[i].w, m.tangents[i].w, byteStep);
        EXPECT_NEAR(r.uv[i].x, m.uv[i].x, tol(uvStep.x, m.uv[i].x));
        EXPECT_NEAR(r.uv[i].y, m.uv[i].y, tol(uvStep.y, m.uv[i].y));
    }
}

TEST(MeshSerializerTest, ByteDecodingEnds) {
    const eng::Mesh tri = Triangle();
    Bytes b = MeshSerializer::WriteMesh(&tri, false);
    b[4] = 3;  // announce normals; insert them after the positions
    // Nine bytes are needed, three per vertex, or the reader would take index bytes for normals.
    // Only the first vertex is checked.
    b.insert(b.begin() + 47, {0, 255, 128, 0, 0, 0, 0, 0, 0});
    const eng::Mesh m = MeshSerializer::ReadMesh(b);
    ASSERT_EQ(m.normals.size(), 3u);
    // Decoding is (byte - 128) / 127 without a clamp, so byte 0 gives about -1.0079, slightly
    // beyond the unit range.
    EXPECT_FLOAT_EQ(m.normals[0].x, -128.0f / 127.0f);
    EXPECT_FLOAT_EQ(m.normals[0].y, 1.0f);
    EXPECT_FLOAT_EQ(m.normals[0].z, 0.0f);
}

TEST(MeshSerializerTest, RejectsInvalidBlocks) {
    const eng::Mesh tri = Triangle();
    const Bytes good = MeshSerializer::WriteMesh(&tri, false);
    struct Case {
        Bytes bytes;
        std::string message;
    };
    // The rows with two or three bad fields fix the order of the checks: vertex count, then
    // triangle count, then format, and only then the data itself. Formats 0, 2 and 16 all lack the
    // positions bit.
    const Case cases[] = {
        {{}, "Invalid mesh file!"},
        {{3, 0, 1, 0}, "Invalid mesh file!"},
        {Header(64001, 1, 1), "Invalid vertex count in the mesh data!"},
        {Header(64001, 64001, 0), "Invalid vertex count in the mesh data!"},
        {Header(3, 64001, 1), "Invalid triangle count in the mesh data!"},
        {Header(3, 64001, 0), "Invalid triangle count in the mesh data!"},
        {Header(3, 1, 0), "Invalid vertex format in the mesh data!"},
        {Header(3, 1, 2), "Invalid vertex format in the mesh data!"},
        {Header(3, 1, 16), "Invalid vertex format in the mesh data!"},
        {Header(3, 1, 1), "Unable to read beyond the end of the mesh data."},
        {Bytes(good.begin(), good.end() - 1), "Unable to read beyond the end of the mesh data."},
        {Header(0, 1, 1), "Unable to read beyond the end of the mesh data."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.bytes), c.message) << testing::PrintToString(c.bytes);
    }
    // ReadError sees only the text, so the exception type is checked separately.
    EXPECT_THROW(MeshSerializer::ReadMesh(Bytes(good.begin(), good.end() - 1)),
                 MeshSerializer::EndOfDataError);

    Bytes badIndex = good;
    badIndex[good.size() - 2] = 3;  // the third index names vertex 3 of 3
    EXPECT_EQ(ReadError(badIndex), "Invalid triangle index in the mesh data!");
    Bytes extra = good;
    // Bytes after the last index are ignored, not rejected.
    extra.push_back(0xAB);
    EXPECT_EQ(MeshSerializer::ReadMesh(extra).triangles, (std::vector<int>{0, 1, 2}));
}

TEST(MeshSerializerTest, RejectsMissingOrInconsistentMeshes) {
    try {
        MeshSerializer::WriteMesh(nullptr, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No mesh given!");
    }
    eng::Mesh fewNormals = Triangle();
    fewNormals.normals = {{0, 0, 1}};
    eng::Mesh badIndex = Triangle();
    badIndex.triangles = {0, 1, 3};
    eng::Mesh partial = Triangle();
    partial.triangles = {0, 1};
    // One normal for three vertices, an index past the last vertex, and an index count that is not
    // a multiple of three.
    for (const eng::Mesh* m : {&fewNormals, &badIndex, &partial}) {
        EXPECT_FALSE(m->Inconsistency().empty());
        EXPECT_THROW(MeshSerializer::WriteMesh(m, true), std::invalid_argument);
    }
    EXPECT_TRUE(FullTriangle().Inconsistency().empty());
}

TEST(MeshSerializerTest, SixteenBitLimits) {
    eng::Mesh big;
    big.vertices.resize(64001);
    for (std::size_t i = 0; i < big.vertices.size(); ++i) {
        big.vertices[i] = {static_cast<float>(i), 0, 0};
    }
    // The writer accepts 64001 vertices; the limit is enforced on reading.
    const Bytes written = MeshSerializer::WriteMesh(&big, false);
    EXPECT_EQ(written.size(), 5u + 24u + 64001u * 6u);
    EXPECT_EQ(ReadError(written), "Invalid vertex count in the mesh data!");

    big.vertices.resize(65537);  // the count is cut to 16 bits: 1
    // Index 65536 is valid among 65537 vertices, so the mesh passes the consistency check; its low
    // 16 bits are 0.
    big.triangles = {65536, 0, 1};
    const Bytes cut = MeshSerializer::WriteMesh(&big, false);
    EXPECT_EQ(Bytes(cut.begin(), cut.begin() + 5), Header(1, 1, 1));
    EXPECT_EQ(Bytes(cut.end() - 6, cut.end()), (Bytes{0, 0, 0, 0, 1, 0}));
}

}  // namespace
