#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// The error shader's instance id once found; re-checked on every call, so a destroyed error
// shader is looked up again rather than handed out.
int s_ErrorShaderID = 0;

size_t SkipSpaceAndComments(const char* text, size_t length, size_t i)
{
    while (i < length)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            ++i;
        }
        else if (c == '/' && i + 1 < length && text[i + 1] == '/')
        {
            while (i < length && text[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < length && text[i + 1] == '*')
        {
            i += 2;
            while (i + 1 < length && !(text[i] == '*' && text[i + 1] == '/'))
                ++i;
            i = std::min(length, i + 2);
        }
        else
        {
            break;
        }
    }
    return i;
}
} // namespace

bool ParseShaderSourceHeader(const char* text, size_t length, std::string& outName)
{
    outName.clear();
    if (text == nullptr)
        return false;
    size_t i = SkipSpaceAndComments(text, length, 0);
    static constexpr char kKeyword[] = "Shader";
    constexpr size_t kKeywordLength = sizeof(kKeyword) - 1;
    if (length - i < kKeywordLength || std::char_traits<char>::compare(text + i, kKeyword, kKeywordLength) != 0)
        return false;
    i = SkipSpaceAndComments(text, length, i + kKeywordLength);
    if (i >= length || text[i] != '"')
        return false;
    const size_t nameStart = ++i;
    while (i < length && text[i] != '"' && text[i] != '\n')
        ++i;
    if (i >= length || text[i] != '"')
        return false;
    outName.assign(text + nameStart, i - nameStart);
    i = SkipSpaceAndComments(text, length, i + 1);
    if (i >= length || text[i] != '{')
        return false;
    // The block must close, counting nested braces outside strings and comments, with nothing
    // but space and comments after it.
    int depth = 0;
    while (i < length)
    {
        const char c = text[i];
        if (c == '/' && i + 1 < length && (text[i + 1] == '/' || text[i + 1] == '*'))
        {
            i = SkipSpaceAndComments(text, length, i);
            continue;
        }
        if (c == '"')
        {
            ++i;
            while (i < length && text[i] != '"')
                ++i;
            if (i >= length)
                return false;
        }
        else if (c == '{')
        {
            ++depth;
        }
        else if (c == '}')
        {
            if (--depth == 0)
                break;
        }
        ++i;
    }
    if (depth != 0 || i >= length)
        return false;
    return SkipSpaceAndComments(text, length, i + 1) == length;
}

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}

Shader::~Shader()
{
    if (GetInstanceID() != 0 && GetInstanceID() == s_ErrorShaderID)
        s_ErrorShaderID = 0;
}

void Shader::Parse(const char* text, size_t length)
{
    m_Supported = ParseShaderSourceHeader(text, length, m_ShaderName);
    if (!m_Supported)
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
}

void Shader::SetScript(const std::string& text, bool keepAsIs)
{
    TextAsset::SetScript(text, keepAsIs);
    Parse(m_Script.data(), m_Script.size());
}

void Shader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
}

void Shader::AddDependency(PPtr<Shader> shader)
{
    if (shader.IsZero() || std::find(m_Dependencies.begin(), m_Dependencies.end(), shader) != m_Dependencies.end())
        return;
    m_Dependencies.push_back(shader);
}

Shader* Shader::GetErrorShader()
{
    if (s_ErrorShaderID != 0)
    {
        if (Shader* shader = PPtr<Shader>::Dereference(s_ErrorShaderID))
            return shader;
        s_ErrorShaderID = 0;
    }
    Shader* shader = GetBuiltinResource<Shader>(kErrorShaderResourceName);
    if (shader != nullptr)
        s_ErrorShaderID = shader->GetInstanceID();
    return shader;
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    if constexpr (TransferFunction::IsWriting())
    {
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    else
    {
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    }
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)

void Shader::RegisterClass()
{
    if (Object::ClassIDToClassRecord(TextAsset::kClassID) == nullptr)
        TextAsset::RegisterClass();
    Object::RegisterClassInfo(kClassID, TextAsset::kClassID, kClassName, sizeof(Shader), &ProduceObjectOfClass<Shader>, false);
}

void Shader::RegisterClassID() { RegisterClassCallbacks(kClassID, &Shader::RegisterClass, nullptr, nullptr, nullptr); }
