#pragma once
// Property sheets and texture environments: the values of shader properties by property id
// (FastPropertyName): floats, four-float vectors, float arrays (matrices are 16), texture
// bindings and buffer handles.
//
// Three kinds of sheet exist: the default sheet of each shader (its Properties block), the sheet
// of each material (a copy of its shader's defaults overwritten with the material's values) and
// one global sheet for values set globally and for the render targets the render loops bind.
// A value is resolved through a fixed order of sources: the given sheet, the global sheet, the
// device's built-in values (ids from 0x40000000 up), a default; every resolution reports which
// (ShaderPropertySource).
//
// A TexEnv is one texture binding: the texture, its scale and offset, its texture matrix, its mip
// bias and texture-coordinate generation. A texture property's entry keeps two companion vectors,
// "<name>_ST" (scale x, y, offset x, y, with the texture's UV scale applied) and
// "<name>_TexelSize" (1/width, 1/height, width, height), which follow every texture change; a
// companion whose name is a built-in value of the device points at the device's value instead.
//
// Main thread only; reference counts change atomically.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/ShaderPropertySheet.h"
#include "Runtime/Services/QuillanMarkMaterialPropertiesChanged.h"
#include "Runtime/Shaders/Quillan/ThreadSharedObject.h"

class Material;
class Texture;
struct BuiltinTextureSlot;

namespace Quillan
{
class PropertySheet;

// Texture dimensions: 0 "NONE", 1 "1D", 2 "2D", 3 "3D", 4 "cubemap", 5 "any" (the names used in
// messages).
enum TexEnvDimension : int32_t
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
    kTexDimCount = 6
};
const char* GetTextureDimensionName(int dimension);

// Texture-coordinate generation: 0 none, 1 sphere map, 2 object linear, 3 eye linear, 4 cube
// reflect, 5 cube normal.
enum TexGenMode : int32_t
{
    kTexGenNone = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5
};

class TexEnv
{
public:
    TexEnv() = default;
    // Leaves its texture's user list.
    ~TexEnv();
    TexEnv(const TexEnv&) = delete;
    TexEnv& operator=(const TexEnv&) = delete;

    // Assigns a texture id (0 none) of a dimension, and the texture object when there is one
    // (null allowed); st is the "_ST" companion to keep in step (null allowed). See the sheet's
    // SetTexture for the effective id, UV scale, mip bias, user list and dimension report.
    void SetTexture(int32_t textureID, int dimension, Texture* texture, float* st);
    // For render targets without a texture object: effective id, mip bias 0, no user list, the
    // given UV scale, no "_ST" companion.
    void SetTextureByID(int32_t textureID, float uvScaleX, float uvScaleY);
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    // Component 0..3 of (scale x, scale y, offset x, offset y).
    void SetScaleOffsetComponent(int index, float value);
    void SetMatrix(const float matrix[16]);
    void SetTexGenMode(int mode) { m_TexGenMode = mode; }
    // Marks the owner material's properties as changed.
    void SetMipBias(float bias);
    // Updates "_ST" when the companion is set; marks the owner material's properties as changed.
    void SetUVScale(float x, float y);
    // SetTexture with the texture's id and dimension (0 and 0 without one) and no "_ST"; with a
    // texture writes (texel size x, y, device width, height) into outTexelSize when given and
    // into the device's built-in vector at builtinIndex when that is not -1.
    void SetFromTexture(Texture* texture, float* outTexelSize, int builtinIndex);
    // The device-ready record: the effective texture (the device's default texture of the
    // expected dimension when none), the property id, dimension, texgen mode, mip bias and the
    // matrix (the TexEnv's own or the float array of matrixPropertyID / its matrix property,
    // scaled by the UV scale).
    void PrepareData(int propertyID, int matrixPropertyID, const PropertySheet* sheet, TextureUnitBinding& out);

    // Called by the texture's user list when this environment's index there changes.
    void SetTextureUserIndex(int index) { m_UserIndex = index; }
    int GetTextureUserIndex() const { return m_UserIndex; }
    // Called by the texture's user list when the environment leaves it or the texture goes away:
    // forgets the texture and the index without calling back into the texture.
    void ForgetTexture() { m_Texture = nullptr; m_UserIndex = -1; }

    int32_t GetDimension() const { return m_Dimension; }
    int32_t GetExpectedDimension() const { return m_ExpectedDimension; }
    void SetExpectedDimension(int dimension) { m_ExpectedDimension = dimension; }
    int32_t GetTextureID() const { return m_TextureID; }
    int32_t GetEffectiveTextureID() const { return m_EffectiveTextureID; }
    Texture* GetTexture() const { return m_Texture; }
    PropertySheet* GetOwner() const { return m_Owner; }
    void SetOwner(PropertySheet* owner) { m_Owner = owner; }
    const float* GetUVScale() const { return m_UVScale; }
    float GetMipBias() const { return m_MipBias; }
    const float* GetMatrix() const { return m_Matrix; }
    int32_t GetMatrixProperty() const { return m_MatrixProperty; }
    void SetMatrixProperty(int id) { m_MatrixProperty = id; }
    const float* GetScaleOffset() const { return m_ScaleOffset; } // scale x, y, offset x, y
    bool IsIdentityMatrix() const { return m_IdentityMatrix; }
    int32_t GetTexGenMode() const { return m_TexGenMode; }
    int32_t GetDefaultTextureProperty() const { return m_DefaultTextureProperty; }
    void SetDefaultTextureProperty(int id) { m_DefaultTextureProperty = id; }

    // The default environment of a dimension (0..5) of the runtime (InitializeQuillanRuntime).
    static TexEnv* GetDefault(int dimension);

private:
    friend class PropertySheet;
    void LeaveTextureUserList();
    void JoinTextureUserList(Texture* texture);
    void MarkOwnerChanged();
    // Every field but the owner, the user list and the "_ST" pointer, from another environment.
    void CopySettingsFrom(const TexEnv& other);
    // Mirrors a built-in texture slot of the device (texture, dimension, texgen, mip bias, UV
    // scale and matrix), so that look-ups hand out a TexEnv for built-in ids too.
    void LoadBuiltinSlot(const BuiltinTextureSlot& slot);

    int32_t m_Dimension = kTexDimNone;
    int32_t m_ExpectedDimension = kTexDimAny;
    int32_t m_TextureID = 0;
    int32_t m_EffectiveTextureID = 0;
    Texture* m_Texture = nullptr;
    int32_t m_UserIndex = -1;
    PropertySheet* m_Owner = nullptr;
    float* m_ST = nullptr;
    float m_UVScale[2] = {1.0f, 1.0f};
    float m_MipBias = 0.0f;
    float m_Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t m_MatrixProperty = -1;
    float m_ScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    bool m_IdentityMatrix = true;
    int32_t m_TexGenMode = kTexGenNone;
    int32_t m_DefaultTextureProperty = -1;
};

class PropertySheet final : public ThreadSharedObject, public ShaderPropertySheet
{
public:
    struct Vector4
    {
        float v[4];
    };
    struct TexEnvEntry
    {
        TexEnv* texEnv = nullptr; // owned
        float* st = nullptr;        // "_ST" companion (this sheet's vector map or the device's)
        float* texelSize = nullptr; // "_TexelSize" companion
    };
    struct FloatArrayRange
    {
        int32_t offset = 0;
        int32_t count = 0;
    };
    using Floats = std::map<int, float>;
    using Vectors = std::map<int, Vector4>;
    using FloatArrays = std::map<int, FloatArrayRange>;
    using TexEnvs = std::map<int, TexEnvEntry>;
    using Buffers = std::map<int, uint32_t>;

    PropertySheet() = default;
    // Every map and the float storage copied; every TexEnv copied into this sheet (joining its
    // texture's user list, with fresh companions holding the source's values, no "_ST" pointer
    // until a texture is next assigned through the sheet). The owner is not copied.
    explicit PropertySheet(const PropertySheet& other);

    // --- Queries ---
    bool HasProperty(int id) const;
    bool IsColorProperty(int id) const { return m_ColorProperties.count(id) != 0; }
    void MarkColorProperty(int id) { m_ColorProperties.insert(id); }
    TexEnv* GetTexEnv(int id) const;
    const TexEnvEntry* GetTexEnvEntry(int id) const;
    const float* GetFloatArray(int id, int* outCount) const;
    int GetMemorySize() const;
    // this = from * (1 - t) + to * t for every float and vector of from (to's missing values 0).
    void LerpProperties(const PropertySheet& from, const PropertySheet& to, float t);

    const Floats& GetFloats() const { return m_Floats; }
    const Vectors& GetVectors() const { return m_Vectors; }
    const FloatArrays& GetFloatArrays() const { return m_FloatArrays; }
    const TexEnvs& GetTexEnvs() const { return m_TexEnvs; }
    const std::set<int>& GetColorProperties() const { return m_ColorProperties; }

    Material* GetOwnerMaterial() const { return m_OwnerMaterial; }
    void SetOwnerMaterial(Material* owner) { m_OwnerMaterial = owner; }

    // --- Setters (each creates the entry when absent) ---
    void SetFloat(int id, float value);
    void SetVector(int id, const float value[4]);
    void SetVectorValues(int id, float x, float y, float z, float w);
    void SetVectorComponent(int id, int index, float value);
    void SetFloatArray(int id, int count, const float* values);
    void SetTexture(int id, Texture* texture);
    void SetTextureWithID(int id, int32_t textureID, int width, int height, float texelSizeX, float texelSizeY,
                          float uvScaleX, float uvScaleY);
    void SetTextureWithScaleOffset(int id, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY);
    void SetTextureScale(int id, float x, float y);
    void SetTextureOffset(int id, float x, float y);
    void SetTextureScaleOffsetComponent(int id, int index, float value);
    // A buffer handle; look-ups take 0 as no buffer.
    void SetBuffer(int id, uint32_t handle) { m_Buffers[id] = handle; }
    // The entry of a texture property, created (with its companions) when absent.
    TexEnvEntry& GetOrCreateTexEnvEntry(int id);

    // --- Resolution (the sheet, the global sheet, the device's built-ins, a default) ---
    // Never null: the defaults are 0, (0, 0, 0, 0) and the identity matrix.
    const float* GetValueProp(int id, ShaderPropertySource* source) const override;
    const float* GetVectorValueProp(int id, ShaderPropertySource* source) const override;
    const float* GetFloatArrayProp(int id, int wantedCount, int* outCount, ShaderPropertySource* source) const override;
    // GetTexEnvForParameter, then PrepareData into the binding; false when only the default
    // environment was found (the binding is still filled with it).
    bool GetTexEnvProp(int id, int dimension, TextureUnitBinding& binding, ShaderPropertySource* source) const override;
    const int32_t* GetBufferProp(int id, ShaderPropertySource* source) const override;
    // Never null (the default environment of the wanted dimension, 5 = any, at the end).
    TexEnv* GetTexEnvForParameter(int id, int wantedDimension, ShaderPropertySource* source) const;
    // (dimension, texgen mode) of the environment of id here or in the global sheet (or the
    // device's built-in one); false and (-1, -1) when none.
    bool GetTexEnvDimensionAndTexGen(int id, int* outDimension, int* outTexGen) const;

    // The global sheet of the runtime (null before InitializeQuillanRuntime).
    static PropertySheet* GetGlobal();

private:
    ~PropertySheet() override;
    void EnsureCompanions(int id, TexEnvEntry& entry);
    void UpdateST(const TexEnvEntry& entry);
    // The texel-size companion and the dimension report after a texture was assigned to entry.
    void FinishTextureAssignment(int id, TexEnvEntry& entry, Texture* texture);

    // Sorted ids beside pointers to their map entries (which never move), searched by the
    // look-ups instead of the maps: one small contiguous array instead of a walk over tree nodes.
    // Kept in step by every insertion into the map it indexes.
    template <class T>
    struct IdIndex
    {
        static constexpr int kPadding = 3; // ids past the last, so a block of four reads inside
        std::vector<int32_t> ids;          // sorted, then kPadding entries
        std::vector<T*> values;            // one per id
        T* Find(int id) const;
        void Insert(int id, T* value);
    };
    template <class T>
    const float* ResolveValue(IdIndex<T> PropertySheet::*index, int id, ShaderPropertySource* source) const;
    // The entry of id in the maps, created (and indexed) when absent.
    float& FloatSlot(int id);
    Vector4& VectorSlot(int id, const Vector4& initial);
    void RebuildIndices();

    Floats m_Floats;
    Vectors m_Vectors;
    FloatArrays m_FloatArrays;
    std::vector<float> m_FloatStorage;
    TexEnvs m_TexEnvs;
    IdIndex<float> m_FloatIndex;
    IdIndex<Vector4> m_VectorIndex;
    IdIndex<FloatArrayRange> m_FloatArrayIndex;
    IdIndex<TexEnvEntry> m_TexEnvIndex;
    std::set<int> m_ColorProperties;
    Buffers m_Buffers;
    Material* m_OwnerMaterial = nullptr;
};

} // namespace Quillan
