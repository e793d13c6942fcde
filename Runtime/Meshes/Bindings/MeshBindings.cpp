/*
 * Connects the managed Mesh class to native meshes through functions that the runtime finds by
 * name in one table. A call first resolves the managed object to its Mesh, and calls guarded by
 * MeshReadable then log an error and leave the mesh alone when scripts may not touch its data.
 * Getters create a managed array and copy into it; setters pass a pointer into the caller's array
 * with its element count. Resolving must come before any local that owns memory, since a raised
 * exception skips destructors. Two functions at the end serve native code: one creates a mesh
 * without a managed object, the other expands a triangle strip into a list.
 */
#include "Runtime/Meshes/Bindings/MeshBindings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The managed element layouts the channel calls copy to and from.
constexpr int kVector3Size = 12;
constexpr int kVector4Size = 16;
constexpr int kVector2Size = 8;
constexpr int kColorSize = 16;
constexpr int kColor32Size = 4;
constexpr int kBoneWeightSize = 32;
constexpr int kMatrixSize = 64;
// Managed elements are read and written in place as these native types, so a size change has to
// stop the build instead of shifting every element after the first. The checks cover size only;
// field order must be kept by hand.
static_assert(sizeof(Vector3f) == kVector3Size && sizeof(MeshTangent) == kVector4Size && sizeof(Vector2f) == kVector2Size);
static_assert(sizeof(ColorRGBAf) == kColorSize && sizeof(ColorRGBA32) == kColor32Size);
static_assert(sizeof(BoneInfluence) == kBoneWeightSize && sizeof(Matrix4x4f) == kMatrixSize);
static_assert(sizeof(AABB) == 24, "the managed Bounds is centre and extents, three floats each");

// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors. Every body resolves self first.
Mesh& SelfMesh(MonoObject* self) { return WrapperToObjectOrRaise<Mesh>(self); }

// The readability guard: false, with the error naming the mesh, when scripts may not touch its
// data.
bool MeshReadable(const Mesh& mesh, const char* message)
{
    if (mesh.GetIsReadable())
        return true;
    // The message is used as a format string and the mesh name fills its one %s, so each text
    // passed in must keep exactly that placeholder.
    ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), message, mesh.GetName());
    return false;
}

// A struct of the engine module: the module that defines self's managed class.
MonoClass* MeshEngineStruct(MonoObject* self, const char* name)
{
    // Gives null when the image has no such struct; MeshNewArray passes that on as a null array.
    return mono_class_from_name(mono_class_get_image(mono_object_get_class(self)), "OrvelEngine", name);
}

// A count of 0 still makes an array, so scripts can tell "no data" from the null that a missing
// class gives. Callers must test for null before they write elements.
MonoArray* MeshNewArray(MonoClass* klass, size_t count)
{
    return klass != nullptr ? ScriptingArrayNew(FromMonoClass(klass), static_cast<int>(count)) : nullptr;
}

// The first element of a managed array, null for a null or empty one.
const void* MeshArrayData(MonoArray* array, int elementSize)
{
    // The length is tested first because an empty array has no element 0 to take the address of.
    return ScriptingArrayLength(array) > 0 ? ScriptingArrayElementAddress(array, 0, elementSize) : nullptr;
}
// Goes together with MeshArrayData: for an empty array a setter passes a null pointer and a count
// of 0.
size_t MeshArrayCount(MonoArray* array) { return static_cast<size_t>(ScriptingArrayLength(array)); }

// Copies 4 bytes per value into a new array. An empty vector gives an array of length 0, and the
// copy is skipped because its data pointer may be null.
MonoArray* MeshIntArray(const std::vector<int32_t>& values)
{
    MonoArray* array = MeshNewArray(mono_get_int32_class(), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 4), values.data(), values.size() * 4);
    return array;
}

// ---- Creation and state --------------------------------------------------------------------------

Mesh* ProduceResetMesh(MemoryLabel label)
{
    // The mesh is produced and reset but not yet awakened, which leaves callers room for a step in
    // between; Mesh_Internal_Create binds the wrapper there.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, label, kCreationModeMainThread));
    mesh->Reset();
    return mesh;
}

// No wrapper raises before anything is made (a mesh without one would be left to nobody).
void Mesh_Internal_Create(MonoObject* wrapper)
{
    CheckNullPtrOrRaise(wrapper);
    Mesh* mesh = ProduceResetMesh(kMemBaseObject);
    // Bound before the awake call, so the mesh already has its managed object when AwakeAfterLoad
    // runs.
    BindManagedWrapper(wrapper, mesh);
    mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

void Mesh_Clear(MonoObject* self, MonoBoolean keepVertexLayout) { SelfMesh(self).Clear(keepVertexLayout != 0); }
MonoBoolean Mesh_get_isReadable(MonoObject* self) { return SelfMesh(self).GetIsReadable(); }
// The same answer as isReadable: both report the one flag that the guard tests.
MonoBoolean Mesh_get_canAccess(MonoObject* self) { return SelfMesh(self).GetIsReadable(); }
int Mesh_get_vertexCount(MonoObject* self) { return static_cast<int>(SelfMesh(self).GetVertexCount()); }
void Mesh_Optimize(MonoObject* self) { SelfMesh(self); }

// ---- Vertex channels -----------------------------------------------------------------------------

// A channel as a new array of the struct: empty for an unreadable mesh or a channel without data.
MonoArray* MeshChannelArray(MonoObject* self, int channel, const char* structName, int elementSize, const char* message)
{
    Mesh& mesh = SelfMesh(self);
    MonoClass* klass = MeshEngineStruct(self, structName);
    // An unreadable mesh counts as 0 elements, so after the logged error the script receives an
    // empty array and can still loop over it.
    const size_t count = MeshReadable(mesh, message) ? mesh.GetChannelElementCount(channel) : 0;
    MonoArray* array = MeshNewArray(klass, count);
    // CopyChannel writes straight into the managed array. The element size is the stride, so it
    // must match the struct named by structName or elements would land at the wrong offsets.
    if (array != nullptr && count != 0)
        mesh.CopyChannel(channel, static_cast<size_t>(elementSize), ScriptingArrayElementAddress(array, 0, elementSize));
    return array;
}

// Each text serves both the getter and the setter of its data, and the colour text serves the
// float and the byte versions alike.
const char* const kVerticesMessage = "Not allowed to access vertices on mesh '%s'";
const char* const kNormalsMessage = "Not allowed to access normals on mesh '%s'";
const char* const kTangentsMessage = "Not allowed to access tangents on mesh '%s'";
const char* const kUvMessage = "Not allowed to access uv on mesh '%s'";
const char* const kUv2Message = "Not allowed to access uv2 on mesh '%s'";
const char* const kColorsMessage = "Not allowed to access colors on mesh '%s'";
const char* const kTrianglesMessage = "Not allowed to access triangles on mesh '%s'";

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    return MeshChannelArray(self, kVertexChannelPosition, "Vector3", kVector3Size, kVerticesMessage);
}
// The pointer leads into the managed array itself, with no intermediate copy made here. The other
// channel setters follow the same pattern: resolve, guard, then pass pointer and count.
void Mesh_set_vertices(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kVerticesMessage))
        mesh.SetVertices(static_cast<const Vector3f*>(MeshArrayData(values, kVector3Size)), MeshArrayCount(values));
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    return MeshChannelArray(self, kVertexChannelNormal, "Vector3", kVector3Size, kNormalsMessage);
}
void Mesh_set_normals(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kNormalsMessage))
        mesh.SetNormals(static_cast<const Vector3f*>(MeshArrayData(values, kVector3Size)), MeshArrayCount(values));
}

MonoArray* Mesh_get_tangents(MonoObject* self)
{
    return MeshChannelArray(self, kVertexChannelTangent, "Vector4", kVector4Size, kTangentsMessage);
}
// A managed Vector4 is read as a MeshTangent, which the size check at the top keeps at 16 bytes.
void Mesh_set_tangents(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kTangentsMessage))
        mesh.SetTangents(static_cast<const MeshTangent*>(MeshArrayData(values, kVector4Size)), MeshArrayCount(values));
}

MonoArray* Mesh_get_uv(MonoObject* self) { return MeshChannelArray(self, kVertexChannelTexCoord0, "Vector2", kVector2Size, kUvMessage); }
void Mesh_set_uv(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kUvMessage))
        mesh.SetUv(0, static_cast<const Vector2f*>(MeshArrayData(values, kVector2Size)), MeshArrayCount(values));
}

// The second coordinate set: texture channel 1 when reading, and set index 1 in SetUv when
// writing. The two must stay in step or a script would read back a different set from the one it
// wrote.
MonoArray* Mesh_get_uv2(MonoObject* self) { return MeshChannelArray(self, kVertexChannelTexCoord1, "Vector2", kVector2Size, kUv2Message); }
void Mesh_set_uv2(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kUv2Message))
        mesh.SetUv(1, static_cast<const Vector2f*>(MeshArrayData(values, kVector2Size)), MeshArrayCount(values));
}

// The stored bytes go out unchanged, while the float version below has to widen them.
MonoArray* Mesh_get_colors32(MonoObject* self)
{
    return MeshChannelArray(self, kVertexChannelColor, "Color32", kColor32Size, kColorsMessage);
}
void Mesh_set_colors32(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kColorsMessage))
        mesh.SetColors32(static_cast<const ColorRGBA32*>(MeshArrayData(values, kColor32Size)), MeshArrayCount(values));
}

// The stored bytes, each divided by 255.
MonoArray* Mesh_get_colors(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    MonoClass* klass = MeshEngineStruct(self, "Color");
    const size_t count = MeshReadable(mesh, kColorsMessage) ? mesh.GetChannelElementCount(kVertexChannelColor) : 0;
    MonoArray* array = MeshNewArray(klass, count);
    // Leaves before the address of element 0 is taken, which neither a null nor an empty array
    // has.
    if (array == nullptr || count == 0)
        return array;
    auto* colors = static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(array, 0, kColorSize));
    // The bytes go into the first quarter of the array, then spread from the last element back,
    // so that no byte is overwritten before it is read.
    auto* bytes = reinterpret_cast<ColorRGBA32*>(colors);
    mesh.CopyChannel(kVertexChannelColor, kColor32Size, bytes);
    // With 3 colours the packed bytes fill offsets 0 to 11. Element 2 is written at 32 to 47,
    // element 1 at 16 to 31, and element 0 last at 0 to 15, over bytes already read. Going
    // forwards, element 0 would destroy colours 1 and 2 first. The test comes before the
    // decrement, so the unsigned index ends cleanly at 0.
    for (size_t i = count; i-- > 0;)
    {
        // A copy, not a reference: for element 0 the source and the destination start at the same
        // address.
        const ColorRGBA32 c = bytes[i];
        // A byte of 255 becomes 1.0 and 51 becomes 0.2.
        colors[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    return array;
}
void Mesh_set_colors(MonoObject* self, MonoArray* values)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kColorsMessage))
        mesh.SetColors(static_cast<const ColorRGBAf*>(MeshArrayData(values, kColorSize)), MeshArrayCount(values));
}

// The managed Bounds has the layout of AABB: centre, then extents.
void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = SelfMesh(self).GetLocalAABB(); }
// Bounds are read and written without the readability guard, so they stay available on a mesh
// whose vertices scripts may not touch. RecalculateBounds does use the guard.
void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* value) { SelfMesh(self).SetBounds(*value); }

void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh.RecalculateBounds();
}
void Mesh_RecalculateNormals(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh.RecalculateNormals();
}

// ---- Indices and sub-meshes ----------------------------------------------------------------------

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    // Declared after self is resolved: had the resolve raised with a filled vector alive, its
    // memory would leak. The other functions here that use vectors keep the same order.
    std::vector<int32_t> triangles;
    if (MeshReadable(mesh, kTrianglesMessage))
        mesh.GetTriangles(triangles);
    // When the guard refused, the vector is still empty and the script gets an array of length 0.
    return MeshIntArray(triangles);
}

// One sub-mesh of these triangles; refused indices keep every sub-mesh as it was.
void Mesh_set_triangles(MonoObject* self, MonoArray* indices)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, kTrianglesMessage))
        mesh.SetTriangles(static_cast<const int32_t*>(MeshArrayData(indices, 4)), MeshArrayCount(indices));
}

// The sub-mesh index is passed on without a range check here; the script gets whatever the mesh
// put into the vector.
MonoArray* Mesh_GetTriangles(MonoObject* self, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    std::vector<int32_t> triangles;
    if (MeshReadable(mesh, "Not allowed to call GetTriangles() on mesh '%s'"))
        mesh.GetSubMeshTriangles(triangles, subMesh);
    return MeshIntArray(triangles);
}

// Sets the indices of the one given sub-mesh, with the topology fixed to triangles, whereas
// set_triangles works on the mesh as a whole.
void Mesh_SetTriangles(MonoObject* self, MonoArray* indices, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    if (MeshReadable(mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh.SetIndices(static_cast<const int32_t*>(MeshArrayData(indices, 4)), MeshArrayCount(indices), subMesh, kMeshTopologyTriangles);
}

MonoArray* Mesh_GetIndices(MonoObject* self, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    std::vector<int32_t> indices;
    if (MeshReadable(mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        mesh.GetIndices(indices, subMesh);
    return MeshIntArray(indices);
}

// A topology the engine does not know is refused: the drawing code would take it for triangles
// and the readers for nothing.
void Mesh_SetIndices(MonoObject* self, MonoArray* indices, int topology, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    if (!MeshReadable(mesh, "Not allowed to call SetIndices() on mesh '%s'"))
        return;
    // One range test is enough only while the known topologies are consecutive values from
    // triangles to points; a new one outside that range would be refused here.
    if (topology < kMeshTopologyTriangles || topology > kMeshTopologyPoints)
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Failed setting indices. Unknown mesh topology %d.", topology);
        return;
    }
    // The managed call passes topology before sub-mesh, but Mesh::SetIndices takes them the other
    // way round. Both are ints, so the compiler would not notice a swap.
    mesh.SetIndices(static_cast<const int32_t*>(MeshArrayData(indices, 4)), MeshArrayCount(indices), subMesh, topology);
}

// The index is compared unsigned: a negative one is out of bounds too.
int Mesh_GetTopology(MonoObject* self, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    // An index of -1 becomes 4294967295 and fails the test, so the one comparison covers both
    // ends.
    if (static_cast<uint32_t>(subMesh) < mesh.GetSubMeshCount())
        return mesh.GetSubMesh(static_cast<size_t>(subMesh)).topology;
    ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "Failed getting topology. Submesh index is out of bounds.");
    // The script sees the logged error and a 0, not an exception.
    return 0;
}

int Mesh_get_subMeshCount(MonoObject* self) { return static_cast<int>(SelfMesh(self).GetSubMeshCount()); }
void Mesh_set_subMeshCount(MonoObject* self, int count)
{
    Mesh& mesh = SelfMesh(self);
    // Tested before the cast to size_t, which would turn -1 into an enormous count.
    if (count < 0)
    {
        ORVEL_ERROR_OBJECT(mesh.GetInstanceID(), "subMeshCount can't be set to negative value");
        return;
    }
    mesh.SetSubMeshCount(static_cast<size_t>(count));
}

// The strip is not kept as one: it is expanded into separate triangles and stored as a triangle
// list. A strip of 0 1 2 3 becomes two triangles, so six indices. A strip with fewer than three
// indices reaches the sub-mesh as a count of 0.
void Mesh_SetTriangleStrip(MonoObject* self, MonoArray* strip, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    std::vector<int32_t> triangles;
    TriangleStripToList(static_cast<const int32_t*>(MeshArrayData(strip, 4)), MeshArrayCount(strip), triangles);
    mesh.SetIndices(triangles.data(), triangles.size(), subMesh, kMeshTopologyTriangles);
}

// One strip of the sub-mesh's triangles; empty when they make none (a warning when it had
// triangles: an edge that three of them share, for one).
MonoArray* Mesh_GetTriangleStrip(MonoObject* self, int subMesh)
{
    Mesh& mesh = SelfMesh(self);
    std::vector<int32_t> triangles;
    mesh.GetSubMeshTriangles(triangles, subMesh);
    std::vector<uint32_t> strip;
    // A sub-mesh without triangles makes no strip either, but that is no reason to warn, hence the
    // second test. The cast only changes signedness, which the language allows for access to the
    // same values.
    if (!Stripify(reinterpret_cast<const uint32_t*>(triangles.data()), triangles.size(), strip) && !triangles.empty())
        ORVEL_WARNING_OBJECT(mesh.GetInstanceID(), "The triangles of sub-mesh %d of mesh '%s' make no triangle strip.", subMesh,
                             mesh.GetName());
    // The vector is reused to carry the strip as signed values, the element type MeshIntArray
    // takes.
    triangles.assign(strip.begin(), strip.end());
    return MeshIntArray(triangles);
}

// ---- Skin and blend shapes -------------------------------------------------------------------------

// Vertex-count records when the mesh has skin, else none.
MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    // The length follows the vertex count, not the number of skin records, so scripts can index
    // the result by vertex.
    const size_t count = skin.empty() ? 0 : mesh.GetVertexCount();
    MonoArray* array = MeshNewArray(MeshEngineStruct(self, "BoneWeight"), count);
    if (array != nullptr && count != 0)
    {
        auto* out = static_cast<BoneInfluence*>(ScriptingArrayElementAddress(array, 0, kBoneWeightSize));
        // The smaller count keeps the copy within both arrays. With 5 vertices and 3 records, 96
        // bytes are copied and the last two elements keep the new array's initial values.
        std::memcpy(out, skin.data(), std::min(count, skin.size()) * sizeof(BoneInfluence));
    }
    return array;
}
void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    SelfMesh(self).SetBoneWeights(static_cast<const BoneInfluence*>(MeshArrayData(weights, kBoneWeightSize)), MeshArrayCount(weights));
}

// The length is the number of stored poses and has no tie to the vertex count.
MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    const dynamic_array<Matrix4x4f>& poses = mesh.GetBindPoses();
    MonoArray* array = MeshNewArray(MeshEngineStruct(self, "Matrix4x4"), poses.size());
    if (array != nullptr && !poses.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, kMatrixSize), poses.data(), poses.size() * sizeof(Matrix4x4f));
    return array;
}
void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    SelfMesh(self).SetBindposes(static_cast<const Matrix4x4f*>(MeshArrayData(poses, kMatrixSize)), MeshArrayCount(poses));
}

// An unreadable mesh is skipped silently here and in UploadMeshData; these two test the flag
// directly and so log no error.
void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = SelfMesh(self);
    if (mesh.GetIsReadable())
        mesh.MarkDynamic();
}
void Mesh_UploadMeshData(MonoObject* self, MonoBoolean markNoLongerReadable)
{
    Mesh& mesh = SelfMesh(self);
    if (mesh.GetIsReadable())
        mesh.UploadMeshData(markNoLongerReadable != 0);
}

int Mesh_get_blendShapeCount(MonoObject* self) { return static_cast<int>(SelfMesh(self).GetBlendShapes().channels.size()); }
MonoString* Mesh_GetBlendShapeName(MonoObject* self, int index)
{
    const std::vector<MeshBlendShapeChannel>& channels = SelfMesh(self).GetBlendShapes().channels;
    // The negative test comes first, so the cast to size_t is exact. Raising does not return, and
    // only a reference is held at this point, so nothing leaks.
    if (index < 0 || static_cast<size_t>(index) >= channels.size())
        RaiseArgumentException("Blend shape data index out of range.");
    return static_cast<MonoString*>(ScriptingStringNew(channels[static_cast<size_t>(index)].name));
}
int Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* name)
{
    Mesh& mesh = SelfMesh(self);
    // A null name is answered with -1 and never reaches the string conversion.
    if (name == nullptr)
        return -1;
    return GetBlendShapeChannelIndex(mesh.GetBlendShapes(), ScriptingStringToStdString(name));
}

// The registered name and the function come from one token, so they cannot drift apart. The cast
// drops the function's type, however, so the compiler cannot check a signature against its managed
// declaration.
#define MESH_CALL(name) {"OrvelEngine.Mesh::" #name, reinterpret_cast<const void*>(&Mesh_##name)}
// A new function can be reached from scripts only once it has an entry here. The array has static
// lifetime, so the pointer handed out below stays valid for the whole run.
const ScriptingInternalCall kMeshInternalCalls[] = {
    MESH_CALL(Internal_Create),     MESH_CALL(Clear),              MESH_CALL(get_isReadable),
    MESH_CALL(get_canAccess),       MESH_CALL(get_vertices),       MESH_CALL(set_vertices),
    MESH_CALL(get_normals),         MESH_CALL(set_normals),        MESH_CALL(get_tangents),
    MESH_CALL(set_tangents),        MESH_CALL(get_uv),             MESH_CALL(set_uv),
    MESH_CALL(get_uv2),             MESH_CALL(set_uv2),            MESH_CALL(INTERNAL_get_bounds),
    MESH_CALL(INTERNAL_set_bounds), MESH_CALL(get_colors),         MESH_CALL(set_colors),
    MESH_CALL(get_colors32),        MESH_CALL(set_colors32),       MESH_CALL(RecalculateBounds),
    MESH_CALL(RecalculateNormals),  MESH_CALL(Optimize),           MESH_CALL(get_triangles),
    MESH_CALL(set_triangles),       MESH_CALL(GetTriangles),       MESH_CALL(SetTriangles),
    MESH_CALL(GetIndices),          MESH_CALL(SetIndices),         MESH_CALL(GetTopology),
    MESH_CALL(get_vertexCount),     MESH_CALL(get_subMeshCount),   MESH_CALL(set_subMeshCount),
    MESH_CALL(SetTriangleStrip),    MESH_CALL(GetTriangleStrip),   MESH_CALL(get_boneWeights),
    MESH_CALL(set_boneWeights),     MESH_CALL(get_bindposes),      MESH_CALL(set_bindposes),
    MESH_CALL(MarkDynamic),         MESH_CALL(UploadMeshData),     MESH_CALL(get_blendShapeCount),
    MESH_CALL(GetBlendShapeName),   MESH_CALL(GetBlendShapeIndex),
};
#undef MESH_CALL
} // namespace

ScriptingInternalCallTable GetMeshInternalCalls()
{
    // The count is computed from the array, so adding an entry needs no second edit.
    return {kMeshInternalCalls, static_cast<int>(sizeof(kMeshInternalCalls) / sizeof(kMeshInternalCalls[0]))};
}

// For native callers: the mesh gets no managed wrapper here, and the caller chooses the awake mode
// and the memory label.
Mesh* CreateMeshObject(AwakeFromLoadMode mode, MemoryLabel label)
{
    Mesh* mesh = ProduceResetMesh(label);
    mesh->AwakeAfterLoad(mode);
    return mesh;
}

void TriangleStripToList(const int32_t* strip, size_t count, std::vector<int32_t>& triangles)
{
    // Cleared before the early return, so a null or too short strip leaves an empty list and not
    // the caller's old contents.
    triangles.clear();
    if (strip == nullptr || count < 3)
        return;
    // The same bits as unsigned: equality, and so the windows kept, are those of the signed values.
    const auto* values = reinterpret_cast<const uint32_t*>(strip);
    // Sized in advance because the conversion writes through a raw pointer and cannot grow the
    // vector; it must produce exactly the number of triangles counted here. Four distinct indices
    // give two triangles and six slots.
    triangles.resize(3 * CountTrianglesInStrip(values, count));
    // A strip can have three or more indices and still yield no triangle; the conversion is then
    // skipped.
    if (!triangles.empty())
        ConvertStripToTriangles(values, count, reinterpret_cast<uint32_t*>(triangles.data()));
}
