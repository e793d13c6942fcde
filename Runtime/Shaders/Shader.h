#pragma once
// Shader (class id 48, base TextAsset): a shader asset. Its text ("m_Script") is the shader
// source; the name the source declares, not the object name, is what GetName answers and what the
// script mapper finds it by.
//
// Until the shader language exists here, a shader's build reads the source's header and checks
// its block structure only:
//     Shader "Name" { ... }
// A source whose header cannot be read, or whose braces do not balance, is unsupported: the
// console says so, the shader stays usable and IsSupported is false (drawing would fall back to
// the error shader's programs). The name is whatever the header gave before the failure.
//
// Stored form: the TextAsset part, "m_Dependencies" (vector of PPtr<Shader>), "m_ShaderIsBaked"
// (bool, written as 1 whatever the field holds: a built shader's dependency list is complete),
// aligned. The remap pass visits the dependencies.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Mono/TextAsset.h"

inline constexpr const char* kErrorShaderResourceName = "Internal-ErrorShader.shader";

class Shader : public TextAsset
{
public:
    DECLARE_OBJECT_CLASS(Shader, TextAsset)
    using Dependencies = std::vector<PPtr<Shader>>;

    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    // Parses the stored source.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The source's name ("" until a source declared one).
    const char* GetName() const override { return m_ShaderName.c_str(); }
    std::string GetScriptClassName() const override { return m_ShaderName; }

    DECLARE_OBJECT_SERIALIZE()

    // Stores the text (TextAsset::SetScript) and builds the shader from it.
    void SetScript(const std::string& text, bool keepAsIs) override;
    // Builds from the text (see above); reports an unsupported source on the console.
    void Parse(const char* text, size_t length);
    bool IsSupported() const { return m_Supported; }

    const Dependencies& GetDependencies() const { return m_Dependencies; }
    void AddDependency(PPtr<Shader> shader);
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

    // The built-in "Internal-ErrorShader.shader", looked up once through the built-in resources
    // and kept while it lives; null when the resource is missing.
    static Shader* GetErrorShader();

private:
    Dependencies m_Dependencies;
    std::string m_ShaderName;
    bool m_ShaderIsBaked = false;
    bool m_Supported = false;
};

// Reads the header and block structure of a shader source: the declared name (possibly set even
// when the source fails later) and whether the whole source is well formed.
bool ParseShaderSourceHeader(const char* text, size_t length, std::string& outName);
