#pragma once
// GPU programs: the device objects a shader pass's program texts turn into.
//
// A text's first characters say what it is: "!!GLES3" (OpenGL ES 3.0 GLSL), "!!GLES" (OpenGL ES
// 2.0 GLSL), the prefixes of other APIs, or "!!error" (a program the shader compiler already
// rejected). IsProgramSourceSupported answers whether the current device can run a text;
// CreateGpuProgramFromSource makes the program (null when it cannot; a GLSL ES text through the
// registered back end, GfxBackEnd.h), recording why in the creation record's error list.

#include <cstdint>
#include <string>
#include <vector>

class GpuProgramParameters;
class VertexChannelBindings;

enum GpuProgramKind : int32_t
{
    kGpuProgramKindUnset = -1,
    kGpuProgramKindGLSLES = 6
};

// One error or warning of a shader's compilation, as the shader loader reports it.
struct ShaderError
{
    std::string message;
    int line = -1;
    bool warning = false;
};
using ShaderErrorList = std::vector<ShaderError>;

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const = 0;
    virtual int GetKind() const = 0;
};

// Base of the OpenGL-family programs: the kind, whether it works, the source and one GL program
// name per fog mode (0 while that variant is not made).
class GpuProgramGL : public GpuProgram
{
public:
    static constexpr int kFogVariantCount = 4;

    GpuProgramGL() = default;
    ~GpuProgramGL() override = default;

    // A per-kind hook taking one integer (the GLSL ES program does nothing in it).
    virtual void ApplyKindSpecific(int value) = 0;
    bool IsSupported() const override { return !m_NotSupported; }
    int GetKind() const override { return m_Kind; }
    // For a program that works but that the shader language will not use (it needs more texture
    // image units than the device has).
    void MarkNotSupported() { m_NotSupported = true; }

    const std::string& GetSource() const { return m_Source; }
    uint32_t GetGLProgram(int fogMode) const { return fogMode >= 0 && fogMode < kFogVariantCount ? m_GLPrograms[fogMode] : 0; }

protected:
    int32_t m_Kind = kGpuProgramKindUnset;
    bool m_NotSupported = true;
    bool m_SecondFlag = false;
    int32_t m_Reserved = 0;
    std::string m_Source;
    uint32_t m_GLPrograms[kFogVariantCount] = {};
};

// Filled while a program is made: the parameter list and channel bindings are made on demand
// (GetParams / GetChannels) and handed to the shader pass afterwards (Release...), errors land in
// the error list.
class GpuProgramCreation
{
public:
    GpuProgramCreation();
    ~GpuProgramCreation();
    GpuProgramCreation(const GpuProgramCreation&) = delete;
    GpuProgramCreation& operator=(const GpuProgramCreation&) = delete;

    GpuProgramParameters& GetParams();
    VertexChannelBindings& GetChannels();
    bool HasParams() const { return m_Params != nullptr; }
    bool HasChannels() const { return m_Channels != nullptr; }
    // Hands ownership to the caller (null when never made).
    GpuProgramParameters* ReleaseParams();
    VertexChannelBindings* ReleaseChannels();

    ShaderErrorList& GetErrors() { return m_Errors; }
    const ShaderErrorList& GetErrors() const { return m_Errors; }
    void AddError(const std::string& message, int line = -1, bool warning = false);

    // Set to 1 by the GLSL ES program.
    int32_t m_ProgramFlag = 0;

private:
    GpuProgramParameters* m_Params = nullptr;
    ShaderErrorList m_Errors;
    VertexChannelBindings* m_Channels = nullptr;
};

// A pass's program of one shader type, as the shader language keeps it: the device program, its
// parameters (one set per fog mode; only mode 0's exists until a fog variant is made) and its
// channel bindings. Owns all of them. The shader language may derive from it.
//
// A program without fog variants has one parameter list that all four fog modes share
// (paramsSharedByFogModes): every mode's set is that list, and it is freed once.
class ShaderSubProgram
{
public:
    static constexpr int kFogModes = GpuProgramGL::kFogVariantCount;

    // Takes ownership of program, params and channels (any may be null). With
    // paramsSharedByFogModes, params (made empty when null) serves every fog mode.
    ShaderSubProgram(GpuProgram* program, GpuProgramParameters* params, VertexChannelBindings* channels,
                     bool paramsSharedByFogModes = false);
    virtual ~ShaderSubProgram();
    ShaderSubProgram(const ShaderSubProgram&) = delete;
    ShaderSubProgram& operator=(const ShaderSubProgram&) = delete;

    GpuProgram* GetGpuProgram() const { return m_Program; }
    VertexChannelBindings* GetChannels() const { return m_Channels; }
    // The parameter set of a fog mode (mode below 0 counts as 0); made empty on first ask for
    // modes above 0 (the shared list when the modes share one).
    GpuProgramParameters& GetParams(int fogMode);
    GpuProgramParameters* FindParams(int fogMode) const;
    bool AreParamsSharedByFogModes() const { return m_ParamsShared; }

private:
    GpuProgram* m_Program;
    GpuProgramParameters* m_Params[kFogModes] = {};
    VertexChannelBindings* m_Channels;
    bool m_ParamsShared = false;
};

// The six programs of a pass, indexed by ShaderType (null where the pass has none).
struct GpuProgramSet
{
    ShaderSubProgram* programs[6] = {};
};

// Whether the current device (renderer type; a device without graphics when none is set) can run
// the text. The renderer overload is for callers that ask about a specific device.
bool IsProgramSourceSupported(const char* source);
bool IsProgramSourceSupported(const char* source, int renderer);

// Makes the program of a text for the current device (see the header comment); null when nothing
// is made, with the reason in creation's errors or on the console.
GpuProgram* CreateGpuProgramFromSource(const std::string& source, GpuProgramCreation& creation);
GpuProgram* CreateGpuProgramFromSource(const std::string& source, GpuProgramCreation& creation, int renderer);
