// ReadMesh on arbitrary bytes. A mesh that reads must be consistent, and writing it again must
// give a block that reads back with the same counts and the same triangle list.
#include "core/mesh_serializer.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Mesh mesh;
    try {
        mesh = MeshSerializer::ReadMesh(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    fuzz::Check(mesh.Inconsistency().empty(), "a mesh that reads is consistent");
    const eng::Mesh again = MeshSerializer::ReadMesh(MeshSerializer::WriteMesh(&mesh, true));
    fuzz::Check(again.vertices.size() == mesh.vertices.size() &&
                    again.normals.size() == mesh.normals.size() &&
                    again.tangents.size() == mesh.tangents.size() &&
                    again.uv.size() == mesh.uv.size() && again.triangles == mesh.triangles,
                "WriteMesh(ReadMesh(b)) reads back with the same shape");
    return 0;
}
