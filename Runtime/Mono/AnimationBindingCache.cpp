#include "Runtime/Mono/AnimationBindingCache.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/IAnimationBinding.h"

bool IAnimationBinding::SerializedPropertyPathToCurveAttribute(Object& /*target*/, const char* propertyPath,
                                                                std::string& outAttribute) const
{
    if (propertyPath == nullptr)
        return false;
    outAttribute = propertyPath;
    return true;
}

bool IAnimationBinding::CurveAttributeToSerializedPath(const BoundValue& /*bound*/, const std::string& attribute,
                                                       std::string& outPath) const
{
    outPath = attribute;
    return true;
}

void AnimationBindingCache::RegisterBinding(int classID, int customType, IAnimationBinding* binding)
{
    if (customType <= 0 || customType >= kCustomBindingTypeCount)
    {
        ORVEL_ERROR(
            "AnimationBindingCache::RegisterBinding: custom binding type %d lies outside 1..%d; the binding for class %d is ignored",
            customType, kCustomBindingTypeCount - 1, classID);
        return;
    }
    m_Registrations.push_back({classID, customType});
    m_CustomBindings[customType] = binding;
}

void AnimationBindingCache::UnregisterBinding(int customType, IAnimationBinding* binding)
{
    if (customType > 0 && customType < kCustomBindingTypeCount && m_CustomBindings[customType] == binding)
        m_CustomBindings[customType] = nullptr;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int customType) const
{
    if (customType <= 0 || customType >= kCustomBindingTypeCount)
        return nullptr;
    return m_CustomBindings[customType];
}

AnimationBindingCache& GetAnimationBindingCache()
{
    static AnimationBindingCache cache;
    return cache;
}
