#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeUtility.h"

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

bool IsValidUTF8(const char* bytes, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length)
    {
        const unsigned char c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            code = c & 0x1F;
            minimum = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            code = c & 0x0F;
            minimum = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            code = c & 0x07;
            minimum = 0x10000;
        }
        else
        {
            return false;
        }
        if (i + extra >= length)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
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
    return ScriptingStringNew(static_cast<TextAsset*>(object)->GetScript());
}
