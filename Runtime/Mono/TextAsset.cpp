#include "Runtime/Mono/TextAsset.h"

#include <cstring>

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/UTF8ToUTF16.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

bool IsValidUTF8(const char* bytes, size_t length)
{
    // The shared decoder into a small scratch buffer, refilled until the text is used up: only
    // its verdict matters.
    const auto* source = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* const end = source + length;
    uint16_t scratch[256];
    for (;;)
    {
        uint16_t* target = scratch;
        const ConversionResult result = ConvertUTF8toUTF16Core(&source, end, &target, scratch + 256);
        if (result == kConversionOK)
            return true;
        if (result != kConversionTargetExhausted)
            return false;
    }
}

void TextAsset::SetScript(const std::string& text, bool keepAsIs)
{
    m_Script = text;
    if (keepAsIs || IsValidUTF8(m_Script.data(), m_Script.size()))
        return;
    std::string kept;
    kept.reserve(m_Script.size());
    for (char c : m_Script)
    {
        if (static_cast<unsigned char>(c) <= 126)
            kept.push_back(c);
    }
    m_Script.swap(kept);
}

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Script, "m_Script", 1u);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", 1u);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

template void TextAsset::Transfer(BinaryWriteTransfer&);
template void TextAsset::Transfer(BinaryReadTransfer&);
template void TextAsset::Transfer(PPtrRemapTransfer&);
template void TextAsset::Transfer(TypeTreeBuildTransfer&);

void TextAsset::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(TextAsset), &ProduceObjectOfClass<TextAsset>,
                              false);
}

void TextAsset::RegisterClassID() { RegisterClassCallbacks(kClassID, &TextAsset::RegisterClass, nullptr, nullptr, nullptr); }

ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self)
{
    // The native object of a bound wrapper, else the object its instance ID names (which may load
    // it); nothing is owned across the raise below.
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(self));
    if (object == nullptr && self != nullptr)
        object = PPtr<Object>(ScriptingObjectGetInstanceID(self)).Get();
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), TextAsset::kClassID))
        RaiseNullException("The TextAsset has been destroyed but you are still trying to access it.");
    // The text ends at the first NUL byte, as a C string would: binary assets read as their
    // leading text.
    const std::string& text = static_cast<TextAsset*>(object)->GetScript();
    return ScriptingStringFromUTF8Length(text.data(), std::strlen(text.c_str()));
}
