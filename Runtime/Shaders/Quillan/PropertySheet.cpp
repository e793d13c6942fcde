/*
 * Stores the values a shader reads (floats, vectors, float arrays, buffers and textures) and
 * resolves them when a shader asks by property id. Setters write into maps owned by the sheet, and
 * a sorted id index beside four of the maps holds pointers to the values, so new entries must
 * reach both. Look-ups end in a fallback value when neither the device's built-in values, the
 * sheet nor the global sheet can serve. Each texture property has a TexEnv plus two companion
 * vectors, "_ST" and "_TexelSize", which the texture setters keep in step with it. PrepareData
 * finally turns a TexEnv into the binding record.
 */
#include "Runtime/Shaders/Quillan/PropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"

namespace Quillan
{
namespace
{
// The look-ups return the address of these fallbacks, so they need static storage and must stay
// constant. The matrix has 16 floats, which is why GetFloatArrayProp caps the count it reports for
// a fallback at 16.
constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kZeroVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr int32_t kZeroBuffer = 0;
// Scale and offset values this close to their neutral values count as neutral.
constexpr float kScaleOffsetEpsilon = 0.000001f;

// Stays null until SetMarkMaterialPropertiesChanged is called; until then MarkOwnerChanged does
// nothing.
MarkMaterialPropertiesChangedFunction s_MarkMaterialPropertiesChanged = nullptr;

// The environments handed out for built-in texture ids, refreshed from the device's slot at each
// look-up.
TexEnv s_BuiltinTexEnvs[kShaderTexEnvCount];

bool IsBuiltinID(int id)
{
    // The not-initialized id is ruled out before the mask test, so its bits can never make it pass
    // for a built-in.
    return id != FastPropertyName::kNotInitialized && (uint32_t(id) & FastPropertyName::kBuiltinMask) != 0;
}

uint32_t BuiltinKind(int id)
{
    // The kind sits in the mask bits of the id and the index in other bits, so a kind is compared
    // whole against one of the kBuiltin...Bit constants.
    return uint32_t(id) & FastPropertyName::kBuiltinMask;
}

int BuiltinIndex(int id)
{
    return int(uint32_t(id) & FastPropertyName::kIndexMask);
}

BuiltinParamValues& Builtins()
{
    return GetGfxDevice().GetBuiltinParamValues();
}

// The device's texture slot of a built-in texture id, or null for any other id.
const BuiltinTextureSlot* BuiltinSlot(int id)
{
    // The kind must be exactly the texture bit: a built-in vector or matrix id also passes
    // IsBuiltinID, but its index counts in a different table.
    if (id == FastPropertyName::kNotInitialized || BuiltinKind(id) != FastPropertyName::kBuiltinTextureBit)
        return nullptr;
    const int index = BuiltinIndex(id);
    // The index comes straight from the id's bits, so it is bounded here before it reaches the
    // device's table or, in GetTexEnvForParameter, s_BuiltinTexEnvs.
    if (index >= kShaderTexEnvCount)
        return nullptr;
    return &Builtins().GetTextureParam(index);
}

bool AcceptableSlot(const BuiltinTextureSlot& slot, int wantedDimension)
{
    // A slot without a texture is refused even when any dimension will do, which lets the look-up
    // go on to its next source.
    return slot.textureID != 0 && (wantedDimension == kTexDimAny || slot.dimension == wantedDimension);
}

bool Acceptable(const TexEnv& texEnv, int wantedDimension)
{
    // Same rule as AcceptableSlot, applied to an environment. It asks for the assigned texture id
    // and not the effective one, so an environment that merely fell back to a default texture does
    // not count as filled.
    return texEnv.GetTextureID() != 0 && (wantedDimension == kTexDimAny || texEnv.GetDimension() == wantedDimension);
}

// What the texture layer says of a texture; id 0 and dimension 0 when it cannot tell.
TexEnvTextureInfo DescribeTexture(const Texture& texture)
{
    TexEnvTextureInfo info;
    const TextureCalls* calls = GetTextureCalls();
    if (calls != nullptr && calls->describe != nullptr)
        calls->describe(texture, info);
    else
    {
        info.textureID = 0;
        info.dimension = kTexDimNone;
    }
    return info;
}

std::string PropertyName(int id)
{
    return FastPropertyName::GetName(id);
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    // The order follows the dimension constants, as the value is used directly as the index.
    // Values outside the table, such as -1, give "unknown", so error messages can pass in whatever
    // they hold.
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    if (dimension < 0 || dimension >= kTexDimCount)
        return "unknown";
    return kNames[dimension];
}

void SetMarkMaterialPropertiesChanged(MarkMaterialPropertiesChangedFunction function)
{
    s_MarkMaterialPropertiesChanged = function;
}

// --- TexEnv ---

TexEnv::~TexEnv()
{
    // The texture's user list holds a pointer to this environment, so it has to be taken out
    // before the memory goes away.
    LeaveTextureUserList();
}

void TexEnv::LeaveTextureUserList()
{
    if (m_Texture != nullptr)
    {
        const TextureCalls* calls = GetTextureCalls();
        // An index below 0 means the environment was never put on a list, for instance because the
        // texture layer's calls were not there when it joined; there is then nothing to remove.
        if (calls != nullptr && calls->removeTexEnvUser != nullptr && m_UserIndex >= 0)
            calls->removeTexEnvUser(*m_Texture, m_UserIndex);
    }
    m_Texture = nullptr;
    m_UserIndex = -1;
}

// Overwrites the texture and index without leaving the former list, so an environment that already
// has a texture must call LeaveTextureUserList first, as SetTexture does. The index that
// addTexEnvUser returns is kept because removal needs it.
void TexEnv::JoinTextureUserList(Texture* texture)
{
    m_Texture = texture;
    m_UserIndex = -1;
    const TextureCalls* calls = GetTextureCalls();
    if (texture != nullptr && calls != nullptr && calls->addTexEnvUser != nullptr)
        m_UserIndex = calls->addTexEnvUser(*texture, this);
}

void TexEnv::MarkOwnerChanged()
{
    // A change is reported only when the environment has an owner sheet, that sheet has a material
    // and the callback is set. Environments without an owner, such as the mirrors of built-in
    // slots, may therefore be changed freely.
    if (m_Owner != nullptr && m_Owner->GetOwnerMaterial() != nullptr && s_MarkMaterialPropertiesChanged != nullptr)
        s_MarkMaterialPropertiesChanged(*m_Owner->GetOwnerMaterial());
}

// Copies the settings but not the texture pointer, user index, owner or _ST pointer. Those tie an
// environment to one list entry and one sheet; copying them would make two environments share a
// list index or write into another sheet's vector. The copy constructor of PropertySheet sets the
// owner and joins the list itself.
void TexEnv::CopySettingsFrom(const TexEnv& other)
{
    m_Dimension = other.m_Dimension;
    m_ExpectedDimension = other.m_ExpectedDimension;
    m_TextureID = other.m_TextureID;
    m_EffectiveTextureID = other.m_EffectiveTextureID;
    std::memcpy(m_UVScale, other.m_UVScale, sizeof(m_UVScale));
    m_MipBias = other.m_MipBias;
    std::memcpy(m_Matrix, other.m_Matrix, sizeof(m_Matrix));
    m_MatrixProperty = other.m_MatrixProperty;
    std::memcpy(m_ScaleOffset, other.m_ScaleOffset, sizeof(m_ScaleOffset));
    m_IdentityMatrix = other.m_IdentityMatrix;
    m_TexGenMode = other.m_TexGenMode;
    m_DefaultTextureProperty = other.m_DefaultTextureProperty;
}

void TexEnv::LoadBuiltinSlot(const BuiltinTextureSlot& slot)
{
    m_TextureID = slot.textureID;
    m_EffectiveTextureID = slot.textureID;
    m_Dimension = slot.dimension;
    m_ExpectedDimension = slot.dimension;
    // A negative texgen in the slot means none is set, and it is turned into kTexGenNone so that
    // PrepareData gets a usable mode for the flags.
    m_TexGenMode = slot.texGen < 0 ? kTexGenNone : slot.texGen;
    m_MipBias = slot.mipBias;
    m_UVScale[0] = slot.scale[0];
    m_UVScale[1] = slot.scale[1];
    std::memcpy(m_Matrix, slot.matrix, sizeof(m_Matrix));
    m_IdentityMatrix = slot.identityMatrix != 0;
    // Without this, a matrix property would take precedence over the slot's matrix in PrepareData.
    m_MatrixProperty = -1;
}

void TexEnv::SetTexture(int32_t textureID, int dimension, Texture* texture, float* st)
{
    // Kept so that SetUVScale can rewrite the sheet's _ST vector without going through the sheet.
    // The pointer must outlive its use here; null means there is no vector to update.
    m_ST = st;
    m_TextureID = textureID;
    // The effective id is what gets bound. A real texture is its own effective id. With id 0 the
    // default texture property decides: -1 gives 0, an ordinary id takes the effective id of the
    // global sheet's environment, and a built-in id takes the device slot's texture. The result is
    // stored, so a later change of the default is not followed from here.
    if (textureID != 0)
        m_EffectiveTextureID = textureID;
    else if (m_DefaultTextureProperty == -1)
        m_EffectiveTextureID = 0;
    else if (!IsBuiltinID(m_DefaultTextureProperty))
    {
        const PropertySheet* global = PropertySheet::GetGlobal();
        const TexEnv* source = global != nullptr ? global->GetTexEnv(m_DefaultTextureProperty) : nullptr;
        m_EffectiveTextureID = source != nullptr ? source->GetEffectiveTextureID() : 0;
    }
    else
    {
        const BuiltinTextureSlot* slot = BuiltinSlot(m_DefaultTextureProperty);
        m_EffectiveTextureID = slot != nullptr ? slot->textureID : 0;
    }
    m_Dimension = dimension;
    // Reset first, so values of the previous texture do not linger when only an id is given and
    // there is no texture to describe.
    m_UVScale[0] = 1.0f;
    m_UVScale[1] = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
        return; // a texture whose list this environment is in keeps it there

    const TexEnvTextureInfo info = DescribeTexture(*texture);
    m_UVScale[0] = info.uvScale[0];
    m_UVScale[1] = info.uvScale[1];
    m_MipBias = info.mipBias;
    // Leaving must come before joining, since joining overwrites the pointer and index that the
    // removal needs. This holds for the same texture assigned twice as well: it leaves and joins
    // again with a new index.
    LeaveTextureUserList();
    JoinTextureUserList(texture);
    // A mismatch is only reported. By now the texture is assigned and stays so.
    if (m_ExpectedDimension != kTexDimAny && m_ExpectedDimension != dimension)
        ORVEL_ERROR("Error assigning %s texture to %s texture property: Dimensions must match",
                    GetTextureDimensionName(dimension), GetTextureDimensionName(m_ExpectedDimension));
}

void TexEnv::SetTextureByID(int32_t textureID, float uvScaleX, float uvScaleY)
{
    // A render target is found by its id like any assigned texture.
    m_TextureID = textureID;
    m_EffectiveTextureID = textureID;
    m_MipBias = 0.0f;
    // The id now stands alone, so the environment leaves the list of the texture it held before.
    // The dimension is not touched; SetTextureWithID sets it by calling SetTexture first.
    LeaveTextureUserList();
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    m_ST = nullptr;
}

void TexEnv::SetScale(float x, float y)
{
    // A scale such as 1.0000005 is snapped to exactly 1. The identity flag is left as it was,
    // because the neutral scale says nothing about the offset or the rest of the matrix; a flag
    // cleared earlier stays cleared.
    if (std::fabs(x - 1.0f) <= kScaleOffsetEpsilon && std::fabs(y - 1.0f) <= kScaleOffsetEpsilon)
    {
        m_ScaleOffset[0] = m_ScaleOffset[1] = 1.0f;
        m_Matrix[0] = m_Matrix[5] = 1.0f;
        return;
    }
    m_ScaleOffset[0] = x;
    m_ScaleOffset[1] = y;
    m_IdentityMatrix = false;
    m_Matrix[0] = x;
    m_Matrix[5] = y;
}

void TexEnv::SetOffset(float x, float y)
{
    // Works like SetScale with 0 as the neutral value. The offset lives in elements 12 and 13, the
    // translation of a column-major matrix.
    if (std::fabs(x) <= kScaleOffsetEpsilon && std::fabs(y) <= kScaleOffsetEpsilon)
    {
        m_ScaleOffset[2] = m_ScaleOffset[3] = 0.0f;
        m_Matrix[12] = m_Matrix[13] = 0.0f;
        return;
    }
    m_ScaleOffset[2] = x;
    m_ScaleOffset[3] = y;
    m_IdentityMatrix = false;
    m_Matrix[12] = x;
    m_Matrix[13] = y;
}

void TexEnv::SetScaleOffsetComponent(int index, float value)
{
    if (index < 0 || index > 3)
    {
        ORVEL_ERROR("Texture scale/offset component %d is out of range 0..3; the value %g is ignored", index,
                    double(value));
        return;
    }
    // Components 0 and 1 are the scale, 2 and 3 the offset. Unlike SetScale and SetOffset nothing
    // is snapped, and the identity flag is dropped even for a neutral value, which merely forgoes
    // a shortcut. All four matrix elements are written again from the stored values, so they agree
    // whichever component changed.
    m_ScaleOffset[index] = value;
    m_IdentityMatrix = false;
    m_Matrix[0] = m_ScaleOffset[0];
    m_Matrix[5] = m_ScaleOffset[1];
    m_Matrix[12] = m_ScaleOffset[2];
    m_Matrix[13] = m_ScaleOffset[3];
}

void TexEnv::SetMatrix(const float matrix[16])
{
    std::memcpy(m_Matrix, matrix, sizeof(m_Matrix));
    // An explicit matrix replaces a matrix property; PrepareData would otherwise ignore the one
    // just stored. The flag is cleared without comparing the values, so an identity matrix passed
    // here is treated as a general one.
    m_MatrixProperty = -1;
    m_IdentityMatrix = false;
}

void TexEnv::SetMipBias(float bias)
{
    m_MipBias = bias;
    MarkOwnerChanged();
}

void TexEnv::SetUVScale(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    // Must give the same result as PropertySheet::UpdateST: the UV scale multiplies the scale and
    // leaves the offset alone. With scale 2 and UV scale 0.5, _ST gets 1.
    if (m_ST != nullptr)
    {
        m_ST[0] = x * m_ScaleOffset[0];
        m_ST[1] = y * m_ScaleOffset[1];
        m_ST[2] = m_ScaleOffset[2];
        m_ST[3] = m_ScaleOffset[3];
    }
    MarkOwnerChanged();
}

void TexEnv::SetFromTexture(Texture* texture, float* outTexelSize, int builtinIndex)
{
    if (texture == nullptr)
    {
        // For a null texture neither outTexelSize nor the built-in vector is written; both keep
        // their former contents.
        SetTexture(0, kTexDimNone, nullptr, nullptr);
        return;
    }
    const TexEnvTextureInfo info = DescribeTexture(*texture);
    SetTexture(info.textureID, info.dimension, texture, nullptr);
    // The layout shaders read from a texel size vector: the two texel sizes first, then width and
    // height. FinishTextureAssignment fills the sheet's companion in the same order.
    const float texelSize[4] = {info.texelSize[0], info.texelSize[1], float(info.deviceWidth),
                                float(info.deviceHeight)};
    if (outTexelSize != nullptr)
        std::memcpy(outTexelSize, texelSize, sizeof(texelSize));
    // An index of -1 means the caller wants no built-in vector written; other values outside the
    // table are reported and skipped.
    if (builtinIndex != -1)
    {
        if (builtinIndex >= 0 && builtinIndex < kShaderVecCount)
            Builtins().SetVectorParam(builtinIndex, texelSize[0], texelSize[1], texelSize[2], texelSize[3]);
        else
            ORVEL_ERROR("Built-in vector %d does not exist; the texel size of the texture is not stored there",
                        builtinIndex);
    }
}

void TexEnv::PrepareData(int propertyID, int matrixPropertyID, const PropertySheet* sheet, TextureUnitBinding& out)
{
    // Every field of the record is written below (the matrix whole), so it is not cleared first.
    out.pad = 0;
    if (m_EffectiveTextureID == 0)
    {
        // The expected dimension picks the default texture, so that a cubemap property without a
        // texture still gets a cubemap. None and any name no real kind of texture and become 2D.
        int dimension = m_ExpectedDimension;
        if (dimension == kTexDimNone || dimension == kTexDimAny)
            dimension = kTexDim2D;
        const TextureCalls* calls = GetTextureCalls();
        // The default is remembered in the effective id, so the next call skips this block.
        // m_TextureID stays 0, so the property still counts as unassigned.
        if (calls != nullptr && calls->defaultTextureForDimension != nullptr)
            m_EffectiveTextureID = calls->defaultTextureForDimension(dimension);
    }
    out.texture = TextureID(m_EffectiveTextureID);
    out.secondWord = propertyID;
    out.mipBias = m_MipBias;

    bool identity = false;
    // The caller's matrix property wins over the environment's own, and -1 in both means the
    // stored matrix is used.
    const int matrixProperty = matrixPropertyID != -1 ? matrixPropertyID : m_MatrixProperty;
    if (matrixProperty == -1)
    {
        std::memcpy(out.matrix, m_Matrix, sizeof(out.matrix));
        identity = m_IdentityMatrix;
    }
    else
    {
        // The identity goes in first because the property may supply fewer than 16 floats. A
        // built-in vector gives 4, which replace elements 0 to 3 and leave the other twelve as
        // identity. Without a sheet the identity remains whole, though the flag stays false.
        std::memcpy(out.matrix, kIdentityMatrix, sizeof(out.matrix));
        if (sheet != nullptr)
        {
            int count = 0;
            const float* values = sheet->GetFloatArrayProp(matrixProperty, 16, &count, nullptr);
            if (values != nullptr && count > 0)
                std::memcpy(out.matrix, values, sizeof(float) * size_t(count < 16 ? count : 16));
        }
    }

    // Multiplies the transformed u and v: elements 0, 4, 8 and 12 contribute to u, and 1, 5, 9 and
    // 13 to v, so the translation is scaled too. With scale 2, offset 0.5 and UV scale 0.5,
    // element 0 becomes 1 and element 12 becomes 0.25. The result no longer counts as identity.
    if (m_UVScale[0] != 1.0f || m_UVScale[1] != 1.0f)
    {
        for (int i = 0; i < 16; i += 4)
        {
            out.matrix[i] *= m_UVScale[0];
            out.matrix[i + 1] *= m_UVScale[1];
        }
        identity = false;
    }
    out.SetFlags(m_Dimension, m_TexGenMode, identity);
}

// --- PropertySheet ---

template <class T>
inline __attribute__((always_inline)) T* PropertySheet::IdIndex<T>::Find(int id) const
{
    // The size is taken from values, since ids also holds the padding and is longer.
    size_t count = values.size();
    if (count == 0)
        return nullptr;
    const int32_t* const all = ids.data();
    const int32_t* first = all;
    // Halve (branch-free) down to a window of at most 8 ids, then compare the window four ids at
    // a time: a sheet holds tens of ids, so this is mostly one short scan of one or two cache lines
    // instead of a chain of dependent loads. The ids carry kPadding entries past the last one, so
    // the window's last block can be read whole; lanes past the window are masked off.
    while (count > 8)
    {
        // The window keeps any match: if the id at half is not above the key, the match lies at or
        // after it, otherwise before it. Taking count minus half rounds up, so no candidate is
        // lost. A count of 20 goes to 10, then to 5, and the loop ends.
        const size_t half = count / 2;
        first = first[half] <= id ? first + half : first;
        count -= half;
    }
    const size_t base = size_t(first - all);
#if defined(__SSE2__)
    const __m128i key = _mm_set1_epi32(id);
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(block, key))));
        // Keeps only the lanes inside the window. With 5 ids left the second block has one valid
        // lane and the mask is cut to its lowest bit. The padding is 0, so without this a search
        // for id 0 could match it and index past the end of values.
        if (count - i < 4)
            mask &= (1u << (count - i)) - 1u;
        if (mask != 0)
            return values[base + i + size_t(__builtin_ctz(mask))];
    }
#else
    for (size_t i = 0; i < count; ++i)
        if (first[i] == id)
            return values[base + i];
#endif
    return nullptr;
}

template <class T>
void PropertySheet::IdIndex<T>::Insert(int id, T* value)
{
    // The padding is laid down once, on the first insertion. Later ids are inserted before it, so
    // it stays behind the last real id.
    if (ids.empty())
        ids.assign(kPadding, 0);
    // Stops the search at the last real id. The padding zeros behind it would break the sorted
    // order that lower_bound requires.
    const auto end = ids.begin() + std::ptrdiff_t(values.size());
    const auto at = std::lower_bound(ids.begin(), end, id);
    const auto position = at - ids.begin();
    // An id already present gets its pointer replaced, so the index never holds duplicates and
    // Find has at most one match.
    if (at != end && *at == id)
    {
        values[size_t(position)] = value;
        return;
    }
    // Both arrays get the new element at the same position, since Find uses a position in ids as
    // the index into values.
    ids.insert(at, id);
    values.insert(values.begin() + position, value);
}

float& PropertySheet::FloatSlot(int id)
{
    // The index stores the address of the map's value, so the map must keep its values in place as
    // it grows. Only a new entry needs indexing; an existing one keeps its value and its address.
    auto [it, inserted] = m_Floats.try_emplace(id, 0.0f);
    if (inserted)
        m_FloatIndex.Insert(id, &it->second);
    return it->second;
}

PropertySheet::Vector4& PropertySheet::VectorSlot(int id, const Vector4& initial)
{
    // The initial value applies only to a new entry. EnsureCompanions relies on this: an _ST
    // vector set before its texture exists is not reset.
    auto [it, inserted] = m_Vectors.try_emplace(id, initial);
    if (inserted)
        m_VectorIndex.Insert(id, &it->second);
    return it->second;
}

void PropertySheet::RebuildIndices()
{
    // The indices hold pointers into this sheet's maps. Taken over from another sheet they would
    // point at that sheet's values, so they are built afresh after a copy.
    m_FloatIndex = {};
    m_VectorIndex = {};
    m_FloatArrayIndex = {};
    m_TexEnvIndex = {};
    // The maps iterate in id order, so every insertion appends.
    for (auto& [id, value] : m_Floats)
        m_FloatIndex.Insert(id, &value);
    for (auto& [id, value] : m_Vectors)
        m_VectorIndex.Insert(id, &value);
    for (auto& [id, value] : m_FloatArrays)
        m_FloatArrayIndex.Insert(id, &value);
    for (auto& [id, value] : m_TexEnvs)
        m_TexEnvIndex.Insert(id, &value);
}

PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(),
      ShaderPropertySheet(),
      m_Floats(other.m_Floats),
      m_Vectors(other.m_Vectors),
      m_FloatArrays(other.m_FloatArrays),
      m_FloatStorage(other.m_FloatStorage),
      m_ColorProperties(other.m_ColorProperties),
      m_Buffers(other.m_Buffers)
{
    // Covers the floats, vectors and arrays copied above. The texture map is still empty here; the
    // loop below fills and indexes it, because each entry needs an environment of its own.
    RebuildIndices();
    for (const auto& [id, source] : other.m_TexEnvs)
    {
        TexEnvEntry& entry = m_TexEnvs[id];
        m_TexEnvIndex.Insert(id, &entry);
        entry.texEnv = new TexEnv();
        entry.texEnv->SetOwner(this);
        if (source.texEnv != nullptr)
        {
            entry.texEnv->CopySettingsFrom(*source.texEnv);
            // CopySettingsFrom does not copy the texture pointer. Joining here puts the new
            // environment on the texture's list with its own index.
            if (source.texEnv->GetTexture() != nullptr)
                entry.texEnv->JoinTextureUserList(source.texEnv->GetTexture());
        }
        // The new entry's companion pointers are still null, so this points them at this sheet's
        // own vectors, whose copied values are kept, or at the device's built-in vector when the
        // name resolves to one.
        EnsureCompanions(id, entry);
        // A companion the source kept outside its vector map (none of ours) still carries over.
        if (source.st != nullptr && entry.st != source.st)
            std::memcpy(entry.st, source.st, sizeof(float) * 4);
        if (source.texelSize != nullptr && entry.texelSize != source.texelSize)
            std::memcpy(entry.texelSize, source.texelSize, sizeof(float) * 4);
    }
}

PropertySheet::~PropertySheet()
{
    // The sheet owns its environments through raw pointers. Each destructor also takes its
    // environment off the texture's user list.
    for (auto& [id, entry] : m_TexEnvs)
        delete entry.texEnv;
}

bool PropertySheet::HasProperty(int id) const
{
    // Looks at this sheet alone, not at the global one. A buffer entry counts as present even when
    // it holds 0, whereas GetBufferProp treats such an entry as missing.
    return m_FloatIndex.Find(id) != nullptr || m_VectorIndex.Find(id) != nullptr ||
           m_FloatArrayIndex.Find(id) != nullptr || m_TexEnvIndex.Find(id) != nullptr || m_Buffers.count(id) != 0;
}

TexEnv* PropertySheet::GetTexEnv(int id) const
{
    const TexEnvEntry* entry = m_TexEnvIndex.Find(id);
    return entry != nullptr ? entry->texEnv : nullptr;
}

const PropertySheet::TexEnvEntry* PropertySheet::GetTexEnvEntry(int id) const
{
    return m_TexEnvIndex.Find(id);
}

const float* PropertySheet::GetFloatArray(int id, int* outCount) const
{
    const FloatArrayRange* range = m_FloatArrayIndex.Find(id);
    if (range == nullptr)
    {
        if (outCount != nullptr)
            *outCount = 0;
        return nullptr;
    }
    if (outCount != nullptr)
        *outCount = range->count;
    // The pointer leads into storage shared by all arrays of the sheet, which may move when
    // SetFloatArray makes it grow. Use it before setting another array.
    return m_FloatStorage.data() + range->offset;
}

int PropertySheet::GetMemorySize() const
{
    return 172 + 20 * int(m_Vectors.size()) + 12 * int(m_FloatArrays.size()) + int(m_FloatStorage.size()) +
           16 * int(m_TexEnvs.size()) + 8 * int(m_Floats.size() + m_ColorProperties.size() + m_Buffers.size());
}

void PropertySheet::LerpProperties(const PropertySheet& from, const PropertySheet& to, float t)
{
    // Only ids found in the first sheet are blended, and one missing from the second fades toward
    // 0. For values 2 and 6 with t = 0.25 the result is 1.5 + 1.5 = 3. Nothing clamps t. Passing
    // this sheet as the first is fine: its ids exist already, so setting them adds nothing to the
    // map being walked.
    for (const auto& [id, value] : from.m_Floats)
    {
        auto target = to.m_Floats.find(id);
        const float toValue = target != to.m_Floats.end() ? target->second : 0.0f;
        SetFloat(id, value * (1.0f - t) + toValue * t);
    }
    for (const auto& [id, value] : from.m_Vectors)
    {
        auto target = to.m_Vectors.find(id);
        const float* toValue = target != to.m_Vectors.end() ? target->second.v : kZeroVector;
        // Blended into a local first, so all four components are read before SetVector writes,
        // even if a source is this sheet.
        float result[4];
        for (int i = 0; i < 4; ++i)
            result[i] = value.v[i] * (1.0f - t) + toValue[i] * t;
        SetVector(id, result);
    }
}

// --- Setters ---

void PropertySheet::SetFloat(int id, float value)
{
    FloatSlot(id) = value;
}

void PropertySheet::SetVector(int id, const float value[4])
{
    std::memcpy(VectorSlot(id, Vector4{}).v, value, sizeof(float) * 4);
}

void PropertySheet::SetVectorValues(int id, float x, float y, float z, float w)
{
    float* v = VectorSlot(id, Vector4{}).v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void PropertySheet::SetVectorComponent(int id, int index, float value)
{
    if (index < 0 || index > 3)
    {
        ORVEL_ERROR("Vector component %d of property '%s' is out of range 0..3; the value %g is ignored", index,
                    PropertyName(id).c_str(), double(value));
        return;
    }
    // When the vector is new, the other three components start at 0; otherwise they keep their
    // values.
    VectorSlot(id, Vector4{{0.0f, 0.0f, 0.0f, 0.0f}}).v[index] = value;
}

void PropertySheet::SetFloatArray(int id, int count, const float* values)
{
    if (count < 0 || (count > 0 && values == nullptr))
    {
        ORVEL_ERROR("Float array property '%s' given %d values %s; the property is left unchanged",
                    PropertyName(id).c_str(), count, values == nullptr ? "without data" : "(a negative count)");
        return;
    }
    auto it = m_FloatArrays.find(id);
    if (it == m_FloatArrays.end())
    {
        // The new range starts at the current end of the storage with count 0; the resize and the
        // count below complete it.
        it = m_FloatArrays.emplace(id, FloatArrayRange{int32_t(m_FloatStorage.size()), 0}).first;
        m_FloatArrayIndex.Insert(id, &it->second);
        m_FloatStorage.resize(m_FloatStorage.size() + size_t(count));
    }
    else if (it->second.count < count)
    {
        // The old room is abandoned: the storage only grows, so offsets handed out stay valid.
        it->second.offset = int32_t(m_FloatStorage.size());
        m_FloatStorage.resize(m_FloatStorage.size() + size_t(count));
    }
    // A smaller array reuses its room, but only the new count is remembered. After 8 floats and
    // then 3, setting 5 takes new room at the end of the storage.
    it->second.count = count;
    if (count > 0)
        std::memcpy(m_FloatStorage.data() + it->second.offset, values, sizeof(float) * size_t(count));
}

PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnvEntry(int id)
{
    auto it = m_TexEnvs.find(id);
    if (it == m_TexEnvs.end())
    {
        it = m_TexEnvs.emplace(id, TexEnvEntry()).first;
        m_TexEnvIndex.Insert(id, &it->second);
        it->second.texEnv = new TexEnv();
        it->second.texEnv->SetOwner(this);
    }
    // Guarantees that both companion pointers are set on return, which is why the texture setters
    // write through entry.st and entry.texelSize without checking them.
    EnsureCompanions(id, it->second);
    return it->second;
}

void PropertySheet::EnsureCompanions(int id, TexEnvEntry& entry)
{
    auto companion = [&](const char* suffix, const Vector4& initial) -> float* {
        // The companion is found by name: a property called "_MainTex" gets "_MainTex_ST" and
        // "_MainTex_TexelSize".
        const std::string name = PropertyName(id) + suffix;
        const int companionID = FastPropertyName().Init(name.c_str());
        // When the name belongs to a built-in vector, the entry points straight at the device's
        // value, so writes to it are seen by every sheet. Otherwise the vector lives in this
        // sheet, where shaders find it like any other vector property.
        if (companionID != FastPropertyName::kNotInitialized &&
            BuiltinKind(companionID) == FastPropertyName::kBuiltinVectorBit &&
            BuiltinIndex(companionID) < kShaderVecCount)
            return Builtins().GetWritableVectorParam(BuiltinIndex(companionID)).GetPtr();
        return VectorSlot(companionID, initial).v;
    };
    // The starting values are neutral: scale 1 and offset 0.
    if (entry.st == nullptr)
        entry.st = companion("_ST", Vector4{{1.0f, 1.0f, 0.0f, 0.0f}});
    if (entry.texelSize == nullptr)
        entry.texelSize = companion("_TexelSize", Vector4{{1.0f, 1.0f, 1.0f, 1.0f}});
}

void PropertySheet::UpdateST(const TexEnvEntry& entry)
{
    if (entry.st == nullptr)
        return;
    // Has to run after the environment has its final scale, offset and UV scale, as it only
    // combines what is stored there. Scale 3 with UV scale 0.5 gives 1.5; the offset is copied
    // unscaled.
    const float* scaleOffset = entry.texEnv->GetScaleOffset();
    const float* uvScale = entry.texEnv->GetUVScale();
    entry.st[0] = scaleOffset[0] * uvScale[0];
    entry.st[1] = scaleOffset[1] * uvScale[1];
    entry.st[2] = scaleOffset[2];
    entry.st[3] = scaleOffset[3];
}

void PropertySheet::FinishTextureAssignment(int id, TexEnvEntry& entry, Texture* texture)
{
    if (texture == nullptr)
    {
        // Without a texture the size becomes all ones, so values of the previous texture do not
        // remain and a shader dividing by them does not divide by zero.
        entry.texelSize[0] = entry.texelSize[1] = entry.texelSize[2] = entry.texelSize[3] = 1.0f;
        return;
    }
    const TexEnvTextureInfo info = DescribeTexture(*texture);
    entry.texelSize[0] = info.texelSize[0];
    entry.texelSize[1] = info.texelSize[1];
    entry.texelSize[2] = float(info.deviceWidth);
    entry.texelSize[3] = float(info.deviceHeight);
    const int expected = entry.texEnv->GetExpectedDimension();
    if (expected != kTexDimAny && expected != info.dimension)
        ORVEL_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                    GetTextureDimensionName(info.dimension), GetTextureDimensionName(expected),
                    PropertyName(id).c_str());
}

void PropertySheet::SetTexture(int id, Texture* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    if (texture != nullptr)
    {
        const TexEnvTextureInfo info = DescribeTexture(*texture);
        // Sets the UV scale from the texture, which UpdateST below then works into _ST. Scale and
        // offset set earlier on the property are kept.
        entry.texEnv->SetTexture(info.textureID, info.dimension, texture, entry.st);
    }
    else
        entry.texEnv->SetTexture(0, kTexDimNone, nullptr, entry.st);
    FinishTextureAssignment(id, entry, texture);
    UpdateST(entry);
}

void PropertySheet::SetTextureWithScaleOffset(int id, Texture* texture, float scaleX, float scaleY, float offsetX,
                                              float offsetY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    if (texture != nullptr)
    {
        const TexEnvTextureInfo info = DescribeTexture(*texture);
        entry.texEnv->SetTexture(info.textureID, info.dimension, texture, entry.st);
    }
    else
        entry.texEnv->SetTexture(0, kTexDimNone, nullptr, entry.st);
    // Applied after the texture and before UpdateST, so that _ST is computed once from the new
    // scale, offset and UV scale together.
    entry.texEnv->SetOffset(offsetX, offsetY);
    entry.texEnv->SetScale(scaleX, scaleY);
    FinishTextureAssignment(id, entry, texture);
    UpdateST(entry);
}

void PropertySheet::SetTextureWithID(int id, int32_t textureID, int width, int height, float texelSizeX,
                                     float texelSizeY, float uvScaleX, float uvScaleY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    entry.texEnv->SetTexture(textureID, kTexDim2D, nullptr, entry.st);
    // The order matters: SetTexture resolves the id, sets the dimension to 2D and resets the UV
    // scale to 1, and this call then puts in the given UV scale and drops the previous texture. It
    // also clears the environment's _ST pointer, so from here UpdateST below has to write the
    // vector.
    entry.texEnv->SetTextureByID(textureID, uvScaleX, uvScaleY);
    if (textureID != 0)
    {
        entry.texelSize[0] = texelSizeX;
        entry.texelSize[1] = texelSizeY;
        entry.texelSize[2] = float(width);
        entry.texelSize[3] = float(height);
    }
    else
        entry.texelSize[0] = entry.texelSize[1] = entry.texelSize[2] = entry.texelSize[3] = 1.0f;
    UpdateST(entry);
}

void PropertySheet::SetTextureScale(int id, float x, float y)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    entry.texEnv->SetScale(x, y);
    const float* uvScale = entry.texEnv->GetUVScale();
    // Only the scale half of _ST changes; the offset in components 2 and 3 is left alone.
    // SetTextureOffset does the reverse.
    entry.st[0] = x * uvScale[0];
    entry.st[1] = y * uvScale[1];
}

void PropertySheet::SetTextureOffset(int id, float x, float y)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    entry.texEnv->SetOffset(x, y);
    entry.st[2] = x;
    entry.st[3] = y;
}

void PropertySheet::SetTextureScaleOffsetComponent(int id, int index, float value)
{
    // Checked before the entry is looked up, so a bad index does not create a texture property as
    // a side effect.
    if (index < 0 || index > 3)
    {
        ORVEL_ERROR("Texture scale/offset component %d of property '%s' is out of range 0..3; the value %g is ignored",
                    index, PropertyName(id).c_str(), double(value));
        return;
    }
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    entry.texEnv->SetScaleOffsetComponent(index, value);
    const float* uvScale = entry.texEnv->GetUVScale();
    // The UV scale applies to the two scale components only. Value 4 with a UV scale of 0.5 stores
    // 2 at index 0 or 1, but 4 at index 2 or 3.
    entry.st[index] = index < 2 ? value * uvScale[index] : value;
}

// --- Resolution ---

namespace
{
// These overloads let ResolveValue handle both kinds of entry with one body.
const float* ValuePointer(const float* value) { return value; }
const float* ValuePointer(const PropertySheet::Vector4* value) { return value->v; }
} // namespace

// A float or a vector: id -1 the default (zeros), a built-in id the device's value, else this
// sheet's entry in index, else the global sheet's.
template <class T>
const float* PropertySheet::ResolveValue(IdIndex<T> PropertySheet::*index, int id, ShaderPropertySource* source) const
{
    // Starts as not found with zeros, so every path returns a readable pointer to at least four
    // floats of fallback and the source tells whether it is real. A built-in id the device has no
    // value for ends here too; the sheets are not searched for it.
    ShaderPropertySource found = kPropertyNotFound;
    const float* value = kZeroVector;
    if (id == FastPropertyName::kNotInitialized)
        found = kPropertyFromDefault;
    else if (IsBuiltinID(id))
    {
        if (const float* builtin = Builtins().GetValueByPropertyId(id))
        {
            value = builtin;
            found = kPropertyFromBuiltin;
        }
    }
    else if (const T* own = (this->*index).Find(id))
    {
        value = ValuePointer(own);
        found = kPropertyFromSheet;
    }
    else if (const PropertySheet* global = GetGlobal(); global != nullptr && global != this)
    {
        if (const T* fromGlobal = (global->*index).Find(id))
        {
            value = ValuePointer(fromGlobal);
            found = kPropertyFromGlobalSheet;
        }
    }
    if (source != nullptr)
        *source = found;
    return value;
}

const float* PropertySheet::GetValueProp(int id, ShaderPropertySource* source) const
{
    return ResolveValue(&PropertySheet::m_FloatIndex, id, source);
}

const float* PropertySheet::GetVectorValueProp(int id, ShaderPropertySource* source) const
{
    return ResolveValue(&PropertySheet::m_VectorIndex, id, source);
}

const float* PropertySheet::GetFloatArrayProp(int id, int wantedCount, int* outCount, ShaderPropertySource* source) const
{
    // Used for the fallback and the built-in values, which hold at most one matrix. A request for
    // 32 floats that nothing serves gets the identity with a count of 16.
    const int capped = wantedCount < 16 ? wantedCount : 16;
    ShaderPropertySource found = kPropertyNotFound;
    const float* value = kIdentityMatrix;
    int count = capped;

    // A stored array serves when it holds all that is wanted, or anything at all of a request
    // beyond one matrix.
    auto serves = [wantedCount](const FloatArrayRange& range) {
        // Wanting 16 with 12 stored does not serve, so the global sheet and then the identity are
        // tried. Wanting 32 with 20 stored serves and yields a count of 20.
        return wantedCount > 16 || range.count >= wantedCount;
    };
    if (id == FastPropertyName::kNotInitialized)
        found = kPropertyFromDefault;
    else if (IsBuiltinID(id))
    {
        if (const float* builtin = Builtins().GetValueByPropertyId(id))
        {
            value = builtin;
            found = kPropertyFromBuiltin;
            // A built-in vector holds four floats, a matrix sixteen.
            if (BuiltinKind(id) == FastPropertyName::kBuiltinVectorBit && count > 4)
                count = 4;
        }
    }
    else
    {
        const FloatArrayRange* own = m_FloatArrayIndex.Find(id);
        if (own != nullptr && serves(*own))
        {
            value = m_FloatStorage.data() + own->offset;
            count = own->count < wantedCount ? own->count : wantedCount;
            found = kPropertyFromSheet;
        }
        else if (const PropertySheet* global = GetGlobal(); global != nullptr && global != this)
        {
            const FloatArrayRange* fromGlobal = global->m_FloatArrayIndex.Find(id);
            if (fromGlobal != nullptr && serves(*fromGlobal))
            {
                value = global->m_FloatStorage.data() + fromGlobal->offset;
                count = fromGlobal->count < wantedCount ? fromGlobal->count : wantedCount;
                found = kPropertyFromGlobalSheet;
            }
        }
    }
    // A negative wanted count passes through the comparisons above unchanged, so it is raised to 0
    // for callers that use the count as a size.
    if (count < 0)
        count = 0;
    if (outCount != nullptr)
        *outCount = count;
    if (source != nullptr)
        *source = found;
    return value;
}

const int32_t* PropertySheet::GetBufferProp(int id, ShaderPropertySource* source) const
{
    ShaderPropertySource found = kPropertyNotFound;
    const int32_t* value = &kZeroBuffer;
    // An entry holding 0 is treated as unset, both here and in the global sheet, so a cleared
    // buffer lets the global one show through.
    if (id == FastPropertyName::kNotInitialized)
        found = kPropertyFromDefault;
    else if (auto it = m_Buffers.find(id); it != m_Buffers.end() && it->second != 0)
    {
        value = reinterpret_cast<const int32_t*>(&it->second);
        found = kPropertyFromSheet;
    }
    else if (const PropertySheet* global = GetGlobal(); global != nullptr && global != this)
    {
        if (auto git = global->m_Buffers.find(id); git != global->m_Buffers.end() && git->second != 0)
        {
            value = reinterpret_cast<const int32_t*>(&git->second);
            found = kPropertyFromGlobalSheet;
        }
    }
    if (source != nullptr)
        *source = found;
    return value;
}

TexEnv* PropertySheet::GetTexEnvForParameter(int id, int wantedDimension, ShaderPropertySource* source) const
{
    auto answer = [source](TexEnv* texEnv, ShaderPropertySource found) {
        if (source != nullptr)
            *source = found;
        return texEnv;
    };
    auto builtinTexEnv = [wantedDimension](int builtinID) -> TexEnv* {
        const BuiltinTextureSlot* slot = BuiltinSlot(builtinID);
        if (slot == nullptr || !AcceptableSlot(*slot, wantedDimension))
            return nullptr;
        // Each built-in index has one shared mirror, overwritten at every look-up. The returned
        // environment should be used at once: a later look-up of the same index changes it.
        TexEnv& mirror = s_BuiltinTexEnvs[BuiltinIndex(builtinID)];
        mirror.LoadBuiltinSlot(*slot);
        return &mirror;
    };

    const PropertySheet* global = GetGlobal();
    if (id != FastPropertyName::kNotInitialized)
    {
        if (IsBuiltinID(id))
        {
            // A built-in slot that is empty or of the wrong dimension does not end the search; the
            // same id is still tried in the sheets.
            if (TexEnv* builtin = builtinTexEnv(id))
                return answer(builtin, kPropertyFromBuiltin);
        }
        if (TexEnv* own = GetTexEnv(id))
        {
            if (Acceptable(*own, wantedDimension))
                return answer(own, kPropertyFromSheet);
            // The sheet's own environment exists but does not fit, so its default texture property
            // is tried next, in the global sheet or the device's slots, before the global sheet's
            // entry for the id itself.
            const int defaultProperty = own->GetDefaultTextureProperty();
            if (defaultProperty != -1 && !IsBuiltinID(defaultProperty))
            {
                TexEnv* fallback = global != nullptr ? global->GetTexEnv(defaultProperty) : nullptr;
                if (fallback != nullptr && Acceptable(*fallback, wantedDimension))
                    return answer(fallback, kPropertyFromGlobalSheet);
            }
            else if (defaultProperty != -1)
            {
                if (TexEnv* builtin = builtinTexEnv(defaultProperty))
                    return answer(builtin, kPropertyFromBuiltin);
            }
        }
        if (global != nullptr && global != this)
        {
            TexEnv* fromGlobal = global->GetTexEnv(id);
            if (fromGlobal != nullptr && Acceptable(*fromGlobal, wantedDimension))
                return answer(fromGlobal, kPropertyFromGlobalSheet);
        }
    }
    // A dimension outside the table is replaced by any, so the default environment is always asked
    // for with a valid one.
    const int dimension = wantedDimension >= 0 && wantedDimension < kTexDimCount ? wantedDimension : kTexDimAny;
    return answer(TexEnv::GetDefault(dimension), id == FastPropertyName::kNotInitialized ? kPropertyFromDefault
                                                                                          : kPropertyNotFound);
}

bool PropertySheet::GetTexEnvProp(int id, int dimension, TextureUnitBinding& binding, ShaderPropertySource* source) const
{
    ShaderPropertySource found = kPropertyNotFound;
    TexEnv* texEnv = GetTexEnvForParameter(id, dimension, &found);
    if (source != nullptr)
        *source = found;
    if (texEnv == nullptr) // before the runtime's start-up there are no default environments
    {
        binding = TextureUnitBinding();
        return false;
    }
    // The -1 leaves the matrix choice to the environment. A matrix property is looked up through
    // this sheet, even when the environment came from the global one.
    texEnv->PrepareData(id, -1, this, binding);
    // The binding is filled in either case; false tells the caller that it holds only a default
    // environment.
    return found != kPropertyNotFound && found != kPropertyFromDefault;
}

bool PropertySheet::GetTexEnvDimensionAndTexGen(int id, int* outDimension, int* outTexGen) const
{
    // Both outputs stay -1 when nothing is found.
    int dimension = -1;
    int texGen = -1;
    bool found = false;
    if (IsBuiltinID(id))
    {
        if (const BuiltinTextureSlot* slot = BuiltinSlot(id))
        {
            dimension = slot->dimension;
            texGen = slot->texGen;
            found = true;
        }
    }
    else if (id != FastPropertyName::kNotInitialized)
    {
        const TexEnv* texEnv = GetTexEnv(id);
        // The global sheet is asked only when this sheet has no environment at all. Unlike
        // GetTexEnvForParameter, an environment without a texture is accepted here and its
        // dimension is reported as it stands.
        if (texEnv == nullptr)
        {
            const PropertySheet* global = GetGlobal();
            texEnv = global != nullptr ? global->GetTexEnv(id) : nullptr;
        }
        if (texEnv != nullptr)
        {
            dimension = texEnv->GetDimension();
            texGen = texEnv->GetTexGenMode();
            found = true;
        }
    }
    if (outDimension != nullptr)
        *outDimension = dimension;
    if (outTexGen != nullptr)
        *outTexGen = texGen;
    return found;
}
} // namespace Quillan
