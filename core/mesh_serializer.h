// A compact byte block for triangle meshes, and back.
//
// Block layout (little-endian, no magic, version or checksum):
//   u16 vertex count, u16 triangle count, u8 format (1 positions, always set; 2 normals;
//   4 tangents; 8 texture coordinates), then
//   positions   (vertex count > 0): f32 min x, max x, min y, max y, min z, max z; per vertex u16
//   x,y,z normals     (format & 2): per vertex u8 x, y, z tangents    (format & 4): per vertex u8
//   x, y, z, w uv          (format & 8, vertex count > 0): f32 min u, max u, min v, max v; per
//   vertex u16 u, v triangles:  triangle count x 3 u16 vertex indices, in the mesh's order.
//
// Positions and texture coordinates are quantised to 16 bits against their bounding box,
// normals and tangents to 8 bits per component (b = c * 127 + 128, clamped; c = (b - 128) / 127).
// A round trip keeps each position within (max - min) / 65535 of its axis, each normal or
// tangent component within 1/127, and the triangle list exactly. A NaN component encodes as 0.
//
// Counts and indices are cut to 16 bits when written: a mesh of 64001 to 65535 vertices is
// written but its block is rejected on reading; larger meshes or indices do not survive the cut.
//
// Errors are exceptions: std::runtime_error with the messages below, `EndOfDataError` for a block
// that ends before the parts its header announces, std::invalid_argument for an inconsistent mesh
// given to `WriteMesh`. Stateless; every call is independent.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/assets/mesh.h"
#include "engine/core/math.h"

class MeshSerializer {
  public:
    MeshSerializer() = delete;

    /// The block ends before all the parts its header announces.
    class EndOfDataError : public std::runtime_error {
      public:
        EndOfDataError() : std::runtime_error("Unable to read beyond the end of the mesh data.") {}
    };

    static constexpr int kMaxVertexCount = 64000;
    static constexpr int kMaxTriangleCount = 64000;

    /// The block of `mesh`; tangents are written only when `saveTangents` and the mesh has them.
    /// Throws std::runtime_error "No mesh given!" for a null mesh, and std::invalid_argument when
    /// the mesh is not consistent (see eng::Mesh::Inconsistency).
    static std::vector<std::uint8_t> WriteMesh(const eng::Mesh* mesh, bool saveTangents);

    /// A new mesh read from `bytes` (bytes after the announced parts are ignored). Throws
    /// std::runtime_error with, checked in this order: "Invalid mesh file!" (fewer than 5 bytes),
    /// "Invalid vertex count in the mesh data!" (above 64000), "Invalid triangle count in the mesh
    /// data!" (above 64000), "Invalid vertex format in the mesh data!" (outside 1-15 or without
    /// bit 0); then EndOfDataError for a short block, and "Invalid triangle index in the mesh
    /// data!" when an index names no vertex.
    static eng::Mesh ReadMesh(std::span<const std::uint8_t> bytes);

  private:
    class Writer;
    class Reader;

    static void WriteVector3Array16Bit(const std::vector<eng::Vector3>& arr, Writer& w);
    static void ReadVector3Array16Bit(std::vector<eng::Vector3>& arr, Reader& r);
    static void WriteVector2Array16Bit(const std::vector<eng::Vector2>& arr, Writer& w);
    static void ReadVector2Array16Bit(std::vector<eng::Vector2>& arr, Reader& r);
    static void WriteVector3ArrayBytes(const std::vector<eng::Vector3>& arr, Writer& w);
    static void ReadVector3ArrayBytes(std::vector<eng::Vector3>& arr, Reader& r);
    static void WriteVector4ArrayBytes(const std::vector<eng::Vector4>& arr, Writer& w);
    static void ReadVector4ArrayBytes(std::vector<eng::Vector4>& arr, Reader& r);
};
