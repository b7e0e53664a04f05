/*
 * Checks a mesh's arrays against each other and returns the text of the first broken rule.
 */
#include "engine/assets/mesh.h"

namespace eng {

std::string Mesh::Inconsistency() const {
    const std::size_t n = vertices.size();
    if (!normals.empty() && normals.size() != n) return "normal count differs from vertex count";
    if (!tangents.empty() && tangents.size() != n) return "tangent count differs from vertex count";
    if (!uv.empty() && uv.size() != n) return "uv count differs from vertex count";
    if (triangles.size() % 3 != 0) return "index count is not a multiple of 3";
    for (int index : triangles) {
        // A mesh with no vertices passes only without triangles, since even index 0 fails 0 >= 0.
        if (index < 0 || static_cast<std::size_t>(index) >= n) {
            return "triangle index " + std::to_string(index) + " is out of range";
        }
    }
    return {};
}

}  // namespace eng
