/*
 * Forwards calls from managed code to native renderers, mesh filters and the mesh combiner. Each
 * body first turns the managed self into a native object or raises, then calls the object, and
 * hands object results back through WrapperOf. Because raising skips destructors, checks that can
 * raise come before a body creates a vector. The three tables at the end pair managed method names
 * with these bodies, and the functions outside the namespace hand them out.
 */
#include "Runtime/Meshes/Bindings/RendererBindings.h"

#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Renderer& RendererOrRaise(MonoObject* self)
{
    // Any subclass of Renderer passes, so one set of bodies serves the different renderer
    // components. The null test has to come first because GetClassID is called on the object, and
    // the class test is what makes the unchecked static_cast below valid.
    Object* object = WrapperToObject(self);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Renderer::kClassID))
        RaiseNullExceptionNoMessage();
    return *static_cast<Renderer*>(object);
}

MeshFilter& MeshFilterOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<MeshFilter>(self); }

Mesh& MeshOrRaise(MonoObject* self)
{
    // Compares the class id exactly, where RendererOrRaise accepts derived classes. Null and wrong
    // class raise the same exception.
    Object* object = WrapperToObject(self);
    if (object == nullptr || object->GetClassID() != Mesh::kClassID)
        RaiseNullExceptionNoMessage();
    return *static_cast<Mesh*>(object);
}

// The argument as a mesh, null when it is none (or dead, or no mesh).
Mesh* MeshArgument(MonoObject* value)
{
    // The lenient counterpart of MeshOrRaise, for arguments rather than self: a wrong object
    // becomes null and the caller carries on, so a script can assign null to a mesh filter.
    Object* object = WrapperToObject(value);
    return object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
}

MonoObject* WrapperOf(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }

// The resolving form: the instance id of what resolves to a material, else 0.
PPtr<Material> ResolvedMaterial(MonoObject* value)
{
    // Nothing raises here, so one dead or foreign element in an array passed to
    // Renderer_set_materials ends as an empty slot and the elements after it are still stored.
    Object* object = WrapperToObject(value);
    return object != nullptr && object->GetClassID() == Material::kClassID ? PPtr<Material>(static_cast<Material*>(object))
                                                                           : PPtr<Material>();
}

// A new Material[] of count elements: the Material class of the module that defines the
// renderer's managed class (the engine module), else the scripting manager's (null without one).
MonoArray* NewMaterialArray(MonoObject* self, int count)
{
    // mono_class_from_name gives null when the image has no such class, for example when self's
    // class is defined in a module other than the engine's; the lookup by name below then takes
    // over.
    MonoClass* materialClass =
        mono_class_from_name(mono_class_get_image(mono_object_get_class(self)), "OrvelEngine", "Material");
    ScriptingClass* klass = materialClass != nullptr ? FromMonoClass(materialClass) : GetEngineClass("Material");
    // Null here means that neither lookup found the class. Both array getters pass that null on to
    // the script, so their loops test the array before writing an element.
    return klass != nullptr ? ScriptingArrayNew(klass, count) : nullptr;
}

// ---- Renderer ------------------------------------------------------------------------------------

MonoBoolean Renderer_get_enabled(MonoObject* self) { return RendererOrRaise(self).GetEnabled(); }
// A MonoBoolean is a byte, and comparing it with zero makes any non-zero value true before it
// reaches the native bool.
void Renderer_set_enabled(MonoObject* self, MonoBoolean value) { RendererOrRaise(self).SetEnabled(value != 0); }

MonoObject* Renderer_get_material(MonoObject* self)
{
    // Asks for slot 0's instance, so reading this property can create a material.
    // Renderer_get_sharedMaterial only reads what the slot already holds.
    return WrapperOf(RendererOrRaise(self).GetOrCreateMaterialInstance(0, false));
}

// An empty slot list grows to one slot; longer lists keep their size. The wrapper's instance id
// is stored as it is.
void Renderer_set_material(MonoObject* self, MonoObject* value)
{
    Renderer& renderer = RendererOrRaise(self);
    const int count = renderer.GetMaterialCount();
    // The size is set before the slot is written, so slot 0 exists: counts 0 and 1 both give 1,
    // and a count of 3 stays 3 with slots 1 and 2 left alone.
    renderer.SetMaterialCount(count < 2 ? 1 : count);
    renderer.SetMaterial(PPtr<Material>(value != nullptr ? ScriptingObjectGetInstanceID(value) : 0), 0);
}

MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    Renderer& renderer = RendererOrRaise(self);
    // A renderer without slots answers null instead of reading slot 0.
    return renderer.GetMaterialCount() > 0 ? WrapperOf(renderer.GetMaterial(0).Get()) : nullptr;
}

MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    Renderer& renderer = RendererOrRaise(self);
    const int count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(self, count);
    // The array test sits in the loop condition, so a missing Material class skips the loop and
    // null is returned.
    for (int i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetObjectElement(array, i, WrapperOf(renderer.GetMaterial(i).Get()));
    return array;
}

MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer& renderer = RendererOrRaise(self);
    const int count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(self, count);
    // Each slot is asked for its own instance, so one read of this property can create as many
    // materials as there are slots.
    for (int i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetObjectElement(array, i, WrapperOf(renderer.GetOrCreateMaterialInstance(i, false)));
    return array;
}

void Renderer_set_materials(MonoObject* self, MonoArray* materials)
{
    Renderer& renderer = RendererOrRaise(self);
    // Raised before the slot count changes, so a null array leaves the renderer's materials as
    // they were.
    if (materials == nullptr)
        RaiseNullException("material array is null");
    const int count = ScriptingArrayLength(materials);
    // The slot list takes exactly the array's length, growing or shrinking, before the slots are
    // filled. An array of material, null, material gives three slots with id 0 in the middle, and
    // an empty array leaves no slots.
    renderer.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
        renderer.SetMaterial(ResolvedMaterial(ToMonoObject(ScriptingArrayGetElement(materials, i))), i);
}

MonoBoolean Renderer_get_castShadows(MonoObject* self) { return RendererOrRaise(self).GetCastShadows(); }
void Renderer_set_castShadows(MonoObject* self, MonoBoolean value) { RendererOrRaise(self).SetCastShadows(value != 0); }
MonoBoolean Renderer_get_receiveShadows(MonoObject* self) { return RendererOrRaise(self).GetReceiveShadows(); }
void Renderer_set_receiveShadows(MonoObject* self, MonoBoolean value) { RendererOrRaise(self).SetReceiveShadows(value != 0); }
int Renderer_get_lightmapIndex(MonoObject* self) { return RendererOrRaise(self).GetLightmapIndex(); }
void Renderer_set_lightmapIndex(MonoObject* self, int value) { RendererOrRaise(self).SetLightmapIndex(value); }
MonoBoolean Renderer_get_isVisible(MonoObject* self) { return RendererOrRaise(self).IsVisibleInScene(); }
int Renderer_get_sortingOrder(MonoObject* self) { return RendererOrRaise(self).GetSortingOrder(); }
// Kept within the 16 bits the sorting key holds.
void Renderer_set_sortingOrder(MonoObject* self, int value)
{
    // Clamped before the cast, because a bare cast would wrap: 40000 would turn into -25536 and
    // sort behind everything near zero, while here it becomes 32767.
    RendererOrRaise(self).SetSortingOrder(static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value));
}
int Renderer_get_sortingLayerID(MonoObject* self) { return static_cast<int>(RendererOrRaise(self).GetSortingLayerID()); }
// The id is unsigned natively and signed in the managed property. The casts here and in the getter
// keep the bits, so 4294967295 reads as -1 and writing -1 stores it again.
void Renderer_set_sortingLayerID(MonoObject* self, int value) { RendererOrRaise(self).SetSortingLayerID(static_cast<uint32_t>(value)); }
// The managed Bounds has the layout of AABB: centre, then extents.
void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = RendererOrRaise(self).GetWorldAABB(); }

// ---- MeshFilter -----------------------------------------------------------------------------------

MonoObject* MeshFilter_get_mesh(MonoObject* self) { return WrapperOf(MeshFilterOrRaise(self).GetMeshInstance()); }
void MeshFilter_set_mesh(MonoObject* self, MonoObject* value)
{
    MeshFilter& filter = MeshFilterOrRaise(self);
    // Also serves set_sharedMesh. A null, dead or non-mesh argument reaches SetMesh as a null mesh
    // instead of raising.
    filter.SetMesh(PPtr<Mesh>(MeshArgument(value)));
}
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self) { return WrapperOf(MeshFilterOrRaise(self).GetSharedMesh()); }

// ---- Mesh.CombineMeshes -----------------------------------------------------------------------------

// The managed CombineInstance.
struct ManagedCombineInstance
{
    // The records are read straight from managed memory, so field order and types must follow the
    // managed struct: the two ints at offsets 0 and 4, the 64-byte matrix at 8.
    int meshInstanceID;
    int subMeshIndex;
    Matrix4x4f transform;
};
// Guards the total size only; swapping the two ints would still compile and would exchange mesh id
// and sub-mesh index.
static_assert(sizeof(ManagedCombineInstance) == 72, "the managed CombineInstance takes 72 bytes");

void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, MonoBoolean mergeSubMeshes, MonoBoolean useMatrices)
{
    Mesh& target = MeshOrRaise(self);
    if (combine == nullptr)
        RaiseNullException("combine array is null");
    const int count = ScriptingArrayLength(combine);
    // Created after both checks that can raise, since a raise past this point would leak its
    // memory.
    std::vector<CombineInstance> instances(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // The element size passed here is the stride, so record 2 starts 144 bytes into the array
        // data.
        const auto* record = static_cast<const ManagedCombineInstance*>(
            ScriptingArrayElementAddress(combine, i, static_cast<int>(sizeof(ManagedCombineInstance))));
        CombineInstance& instance = instances[static_cast<size_t>(i)];
        // The record carries an id and no object reference, so the mesh is looked up here.
        instance.mesh = PPtr<Mesh>::Dereference(record->meshInstanceID);
        instance.subMeshIndex = record->subMeshIndex;
        instance.transform = record->transform;
    }
    Mesh::CombineMeshes(instances.data(), instances.size(), target, mergeSubMeshes != 0, useMatrices != 0);
}

// The mesh an id names, null when none.
MonoObject* CombineInstance_InternalGetMesh(int instanceID) { return WrapperOf(PPtr<Mesh>::Dereference(instanceID)); }

// Builds the managed name and the function name from one token, so a row without a matching
// Renderer_ function does not compile. The cast drops the signature, however, so parameter and
// return types must be kept equal to the managed declaration by hand.
#define RENDERER_CALL(name) {"OrvelEngine.Renderer::" #name, reinterpret_cast<const void*>(&Renderer_##name)}
// The set_sharedMaterial row is written out because it shares Renderer_set_material; the macro
// would look for a function of its own name.
const ScriptingInternalCall kRendererInternalCalls[] = {
    RENDERER_CALL(get_enabled),         RENDERER_CALL(set_enabled),        RENDERER_CALL(get_material),
    RENDERER_CALL(set_material),        RENDERER_CALL(get_sharedMaterial), {"OrvelEngine.Renderer::set_sharedMaterial", reinterpret_cast<const void*>(&Renderer_set_material)},
    RENDERER_CALL(get_sharedMaterials), RENDERER_CALL(get_materials),      RENDERER_CALL(set_materials),
    RENDERER_CALL(get_castShadows),     RENDERER_CALL(set_castShadows),    RENDERER_CALL(get_receiveShadows),
    RENDERER_CALL(set_receiveShadows),  RENDERER_CALL(get_lightmapIndex),  RENDERER_CALL(set_lightmapIndex),
    RENDERER_CALL(get_isVisible),       RENDERER_CALL(get_sortingOrder),   RENDERER_CALL(set_sortingOrder),
    RENDERER_CALL(get_sortingLayerID),  RENDERER_CALL(set_sortingLayerID), RENDERER_CALL(INTERNAL_get_bounds),
};
#undef RENDERER_CALL

// Both setters point to one function, while the getters differ: mesh asks the filter for its mesh
// instance and sharedMesh for the shared mesh.
const ScriptingInternalCall kMeshFilterInternalCalls[] = {
    {"OrvelEngine.MeshFilter::get_mesh", reinterpret_cast<const void*>(&MeshFilter_get_mesh)},
    {"OrvelEngine.MeshFilter::set_mesh", reinterpret_cast<const void*>(&MeshFilter_set_mesh)},
    {"OrvelEngine.MeshFilter::get_sharedMesh", reinterpret_cast<const void*>(&MeshFilter_get_sharedMesh)},
    {"OrvelEngine.MeshFilter::set_sharedMesh", reinterpret_cast<const void*>(&MeshFilter_set_mesh)},
};

const ScriptingInternalCall kMeshCombineInternalCalls[] = {
    {"OrvelEngine.Mesh::CombineMeshes", reinterpret_cast<const void*>(&Mesh_CombineMeshes)},
    {"OrvelEngine.CombineInstance::InternalGetMesh", reinterpret_cast<const void*>(&CombineInstance_InternalGetMesh)},
};

// The row count is deduced from the array type, so adding a row needs no second edit. The result
// points into the array passed in, which must therefore have static storage.
template <size_t N>
ScriptingInternalCallTable TableOf(const ScriptingInternalCall (&calls)[N])
{
    return {calls, static_cast<int>(N)};
}
} // namespace

ScriptingInternalCallTable GetRendererInternalCalls() { return TableOf(kRendererInternalCalls); }
ScriptingInternalCallTable GetMeshFilterInternalCalls() { return TableOf(kMeshFilterInternalCalls); }
ScriptingInternalCallTable GetMeshCombineInternalCalls() { return TableOf(kMeshCombineInternalCalls); }
