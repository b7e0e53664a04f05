/*
 * Packs a mesh into a byte vector and rebuilds a mesh from such bytes. WriteMesh checks the mesh,
 * writes a five-byte header and runs the array writers in a fixed order; ReadMesh checks the
 * header, sizes each array from it and runs the matching readers in the same order. The data
 * between carries no tags or lengths, so writer and reader must mirror each other byte for byte.
 */
#include "core/mesh_serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// Shifts values apart instead of copying memory, so the low byte comes first on any host.
class MeshSerializer::Writer {
  public:
    std::vector<std::uint8_t> bytes;

    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void F32(float f) {
        std::uint32_t u = 0;
        // memcpy takes the float's bit pattern without breaking aliasing rules; 1.0f, 0x3F800000,
        // goes out as 00 00 80 3F.
        std::memcpy(&u, &f, sizeof u);
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
    }
};

// Walks the bytes with one cursor. It holds a view, not a copy, so the caller's buffer must
// outlive it.
class MeshSerializer::Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}

    std::uint8_t U8() {
        Need(1);
        return b_[pos_++];
    }
    std::uint16_t U16() {
        Need(2);
        const auto v = static_cast<std::uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    float F32() {
        Need(4);
        std::uint32_t u = 0;
        // Starts at the highest byte, so the first one stored ends in the low bits.
        for (int k = 3; k >= 0; --k) u = (u << 8) | b_[pos_ + static_cast<std::size_t>(k)];
        pos_ += 4;
        float f = 0;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }

  private:
    void Need(std::size_t n) const {
        // Subtracting cannot wrap, because pos_ moves only after this check and so stays within
        // the size.
        if (b_.size() - pos_ < n) throw EndOfDataError();
    }
    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
};

namespace {

constexpr std::uint8_t kPositions = 1, kNormals = 2, kTangents = 4, kUv = 8;

// q is truncated towards zero after clamping to [0, 65535]; NaN gives 0. For texture
// coordinates the clamp never changes a value, since they lie inside their bounds.
std::uint16_t Quantise16(float c, float min, float max) {
    // Maps min to 0 and max to 65535. With bounds 0 and 2, c = 1 gives 32767.5, stored as 32767.
    const float q = (c - min) / (max - min) * 65535.0f;
    // The negated test also catches NaN, which would make the cast below undefined.
    if (!(q > 0.0f)) return 0;
    if (q >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(q);
}

// Evaluated in double so that the only rounding is the final one to float.
float Dequantise16(std::uint16_t q, float min, float max) {
    const double lo = min, hi = max;
    // With bounds 0 and 2, 32767 comes back as about 0.99998, within one step of 2 / 65535 from
    // the original 1.
    return static_cast<float>(lo + (hi - lo) * (static_cast<double>(q) / 65535.0));
}

// -1, 0 and 1 become 1, 128 and 255 and survive a round trip exactly. 0.5 gives 191.5, cut to 191,
// which decodes to 63 / 127, about 0.496.
std::uint8_t EncodeByte(float c) {
    const float b = c * 127.0f + 128.0f;
    if (!(b > 0.0f)) return 0;
    if (b >= 255.0f) return 255;
    return static_cast<std::uint8_t>(b);
}

// Byte 0 decodes to -128 / 127, slightly below -1, so results are not strictly within -1 to 1.
float DecodeByte(std::uint8_t b) {
    return (static_cast<float>(b) - 128.0f) / 127.0f;
}

}  // namespace

void MeshSerializer::WriteVector3Array16Bit(const std::vector<eng::Vector3>& arr, Writer& w) {
    // An empty array leaves out even its bounds, and the reader skips them likewise.
    if (arr.empty()) return;
    // A box of 0.001 around the first point, grown to hold all: no axis has zero extent.
    eng::Vector3 min = arr[0] - eng::Vector3(0.0005f, 0.0005f, 0.0005f);
    eng::Vector3 max = arr[0] + eng::Vector3(0.0005f, 0.0005f, 0.0005f);
    for (const eng::Vector3& v : arr) {
        // With the running bound as first argument, a NaN in a later point leaves the box
        // unchanged.
        min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
    }
    // Bounds go ahead of the points because the reader needs them to decode each one.
    w.F32(min.x);
    w.F32(max.x);
    w.F32(min.y);
    w.F32(max.y);
    w.F32(min.z);
    w.F32(max.z);
    for (const eng::Vector3& v : arr) {
        w.U16(Quantise16(v.x, min.x, max.x));
        w.U16(Quantise16(v.y, min.y, max.y));
        w.U16(Quantise16(v.z, min.z, max.z));
    }
}

void MeshSerializer::ReadVector3Array16Bit(std::vector<eng::Vector3>& arr, Reader& r) {
    if (arr.empty()) return;
    // Declarators are evaluated left to right, which keeps the min, max order; as arguments of one
    // call the order would be unspecified.
    const float minX = r.F32(), maxX = r.F32();
    const float minY = r.F32(), maxY = r.F32();
    const float minZ = r.F32(), maxZ = r.F32();
    for (eng::Vector3& v : arr) {
        v.x = Dequantise16(r.U16(), minX, maxX);
        v.y = Dequantise16(r.U16(), minY, maxY);
        v.z = Dequantise16(r.U16(), minZ, maxZ);
    }
}

void MeshSerializer::WriteVector2Array16Bit(const std::vector<eng::Vector2>& arr, Writer& w) {
    if (arr.empty()) return;
    // The starting margin differs from the one for positions, but the reader needn't know it,
    // since the final bounds are stored.
    eng::Vector2 min = arr[0] - eng::Vector2(0.001f, 0.001f);
    eng::Vector2 max = arr[0] + eng::Vector2(0.001f, 0.001f);
    for (const eng::Vector2& v : arr) {
        min = {std::min(min.x, v.x), std::min(min.y, v.y)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y)};
    }
    w.F32(min.x);
    w.F32(max.x);
    w.F32(min.y);
    w.F32(max.y);
    for (const eng::Vector2& v : arr) {
        w.U16(Quantise16(v.x, min.x, max.x));
        w.U16(Quantise16(v.y, min.y, max.y));
    }
}

void MeshSerializer::ReadVector2Array16Bit(std::vector<eng::Vector2>& arr, Reader& r) {
    if (arr.empty()) return;
    const float minX = r.F32(), maxX = r.F32();
    const float minY = r.F32(), maxY = r.F32();
    for (eng::Vector2& v : arr) {
        v.x = Dequantise16(r.U16(), minX, maxX);
        v.y = Dequantise16(r.U16(), minY, maxY);
    }
}

// No bounds are stored: components are expected within -1 to 1, and EncodeByte clamps what its
// byte range cannot hold.
void MeshSerializer::WriteVector3ArrayBytes(const std::vector<eng::Vector3>& arr, Writer& w) {
    for (const eng::Vector3& v : arr) {
        w.U8(EncodeByte(v.x));
        w.U8(EncodeByte(v.y));
        w.U8(EncodeByte(v.z));
    }
}

void MeshSerializer::ReadVector3ArrayBytes(std::vector<eng::Vector3>& arr, Reader& r) {
    for (eng::Vector3& v : arr) {
        v.x = DecodeByte(r.U8());
        v.y = DecodeByte(r.U8());
        v.z = DecodeByte(r.U8());
    }
}

void MeshSerializer::WriteVector4ArrayBytes(const std::vector<eng::Vector4>& arr, Writer& w) {
    for (const eng::Vector4& v : arr) {
        w.U8(EncodeByte(v.x));
        w.U8(EncodeByte(v.y));
        w.U8(EncodeByte(v.z));
        w.U8(EncodeByte(v.w));
    }
}

void MeshSerializer::ReadVector4ArrayBytes(std::vector<eng::Vector4>& arr, Reader& r) {
    for (eng::Vector4& v : arr) {
        v.x = DecodeByte(r.U8());
        v.y = DecodeByte(r.U8());
        v.z = DecodeByte(r.U8());
        v.w = DecodeByte(r.U8());
    }
}

std::vector<std::uint8_t> MeshSerializer::WriteMesh(const eng::Mesh* mesh, bool saveTangents) {
    if (!mesh) throw std::runtime_error("No mesh given!");
    // Normals, tangents and uv are stored without counts of their own, and ReadMesh takes one
    // entry per vertex for each.
    if (std::string why = mesh->Inconsistency(); !why.empty()) {
        throw std::invalid_argument("WriteMesh: inconsistent mesh: " + why);
    }
    const bool tangents = saveTangents && !mesh->tangents.empty();
    std::uint8_t format = kPositions;
    if (!mesh->normals.empty()) format |= kNormals;
    if (tangents) format |= kTangents;
    if (!mesh->uv.empty()) format |= kUv;

    Writer w;
    // Room for the largest case: 5 header bytes, 24 for position bounds, 16 for uv bounds, 6 + 3 +
    // 4 + 4 = 17 per vertex and 2 per index.
    w.bytes.reserve(5 + 24 + 16 + mesh->vertices.size() * 17 + mesh->triangles.size() * 2);
    w.U16(static_cast<std::uint16_t>(mesh->vertices.size()));
    w.U16(static_cast<std::uint16_t>(mesh->triangles.size() / 3));
    w.U8(format);
    WriteVector3Array16Bit(mesh->vertices, w);
    WriteVector3ArrayBytes(mesh->normals, w);
    // Empty arrays write nothing by themselves; tangents need the test because saveTangents may
    // drop ones that exist.
    if (tangents) WriteVector4ArrayBytes(mesh->tangents, w);
    WriteVector2Array16Bit(mesh->uv, w);
    for (int index : mesh->triangles) w.U16(static_cast<std::uint16_t>(index));
    // bytes is a member of a local, so without the move it would be copied.
    return std::move(w.bytes);
}

eng::Mesh MeshSerializer::ReadMesh(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 5) throw std::runtime_error("Invalid mesh file!");
    Reader r(bytes);
    const int vertexCount = r.U16();
    const int triangleCount = r.U16();
    const int format = r.U8();
    if (vertexCount > kMaxVertexCount) {
        throw std::runtime_error("Invalid vertex count in the mesh data!");
    }
    if (triangleCount > kMaxTriangleCount) {
        throw std::runtime_error("Invalid triangle count in the mesh data!");
    }
    if (format < 1 || format > 15 || (format & kPositions) == 0) {
        throw std::runtime_error("Invalid vertex format in the mesh data!");
    }

    const auto n = static_cast<std::size_t>(vertexCount);
    eng::Mesh mesh;
    // Each array is sized before its reader runs, because its length tells the reader how many
    // entries to take.
    mesh.vertices.resize(n);
    ReadVector3Array16Bit(mesh.vertices, r);
    if (format & kNormals) {
        mesh.normals.resize(n);
        ReadVector3ArrayBytes(mesh.normals, r);
    }
    if (format & kTangents) {
        mesh.tangents.resize(n);
        ReadVector4ArrayBytes(mesh.tangents, r);
    }
    if (format & kUv) {
        mesh.uv.resize(n);
        ReadVector2Array16Bit(mesh.uv, r);
    }
    mesh.triangles.resize(static_cast<std::size_t>(triangleCount) * 3);
    for (int& index : mesh.triangles) {
        index = r.U16();
        // A u16 is never negative, so the upper bound is enough. With no vertices, any index is
        // refused.
        if (index >= vertexCount)
            throw std::runtime_error("Invalid triangle index in the mesh data!");
    }
    return mesh;
}
