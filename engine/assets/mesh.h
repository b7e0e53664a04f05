// A triangle mesh: vertex positions with optional per-vertex normals, tangents and one texture-
// coordinate channel, and a list of triangle vertex indices.
//
// A plain value type: the arrays are public and the mesh owns them; copying copies them. Nothing
// is checked when a field is assigned. `Inconsistency()` states the rules that code consuming a
// mesh (renderers, serializers) relies on, so such code checks once instead of trusting the data.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

struct Mesh {
    std::string name;
    std::vector<Vector3> vertices;  ///< positions, one per vertex
    std::vector<Vector3> normals;   ///< empty, or one per vertex
    std::vector<Vector4> tangents;  ///< empty, or one per vertex (w is the bitangent sign)
    std::vector<Vector2> uv;        ///< first texture-coordinate channel: empty, or one per vertex
    std::vector<int> triangles;     ///< three vertex indices per triangle

    int vertexCount() const { return static_cast<int>(vertices.size()); }

    /// Empty when the mesh is consistent: each optional array is empty or has one entry per
    /// vertex, the index count is a multiple of 3, and every index names an existing vertex.
    /// Otherwise a sentence naming the first rule broken.
    std::string Inconsistency() const;
};

}  // namespace eng
