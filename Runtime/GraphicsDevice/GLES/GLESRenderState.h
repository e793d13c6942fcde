#pragma once
// Render state of the OpenGL ES devices: the interned state objects (blend, depth, stencil,
// raster), the mirror of every GL state the device touches, and the setters that send a GL call
// only when a value differs from the mirror. ES 2.0 and ES 3.0 share all of it; the few points
// where they differ take the device kind given at construction.
//
// State objects are created once per distinct descriptor, owned by the cache and never freed
// before it, so the setters' common case is one pointer comparison and switching allocates
// nothing. Descriptors with out-of-range values (a corrupt material, a bad script call) are
// reported once, when the object is made, and the offending field falls back to its safe value
// (the test off, keep, one/zero, add, no culling).
//
// Main thread only.

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <map>
#include <memory>

struct GraphicsCaps;

// The GL values of a state object, worked out once when it is made.
struct DeviceBlendStateGLES : DeviceBlendState
{
    unsigned srcFactor = 0, dstFactor = 0, srcFactorAlpha = 0, dstFactorAlpha = 0;
    unsigned equation = 0, equationAlpha = 0;
    bool blendingOff = true;
    bool usesMinMax = false;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    unsigned glFunc = 0;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
    // [0] front, [1] back.
    unsigned glFunc[2] = {};
    unsigned glFail[2] = {};
    unsigned glDepthFail[2] = {};
    unsigned glPass[2] = {};
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Engine enumerations to GL. Out-of-range values answer the value of the safe fallback.
unsigned GLCompareFunction(int compare);
unsigned GLStencilOperation(int op);
unsigned GLBlendFactor(int factor);
unsigned GLBlendEquation(int op);

class GLESRenderState
{
public:
    explicit GLESRenderState(bool openGLES3);
    ~GLESRenderState();
    GLESRenderState(const GLESRenderState&) = delete;
    GLESRenderState& operator=(const GLESRenderState&) = delete;

    bool IsOpenGLES3() const { return m_ES3; }

    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc);
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc);
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& desc);
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc);
    size_t GetStateObjectCount() const;

    // colorTargetTakesColor: false while the bound target has no colour (a depth-only render
    // texture, a framebuffer without colour attachment); the colour mask is then 0.
    void SetBlendState(const DeviceBlendState* state, float alphaRef, const GraphicsCaps& caps, bool colorTargetTakesColor);
    void SetRasterState(const DeviceRasterState* state);
    void SetDepthState(const DeviceDepthState* state);
    void SetStencilState(const DeviceStencilState* state, int stencilRef, const GraphicsCaps& caps);

    // The front face: clockwise when the two flags agree.
    void SetUserBackfaceMode(bool enable);
    void SetNormalizationBackface(int mode, bool backface);
    int GetNormalizationMode() const { return m_NormalizationMode; }
    bool GetUserBackface() const { return m_UserBackface; }

    // sendNow: the target is bound to GL (always on ES 3.0); otherwise the render-target code
    // sends the stored rectangle when it binds the target.
    void SetViewport(int x, int y, int width, int height, bool sendNow);
    void GetViewport(int* rect) const;
    // The rectangle reaches GL only when it differs from the one GL was last sent (unknown after
    // Invalidate): code that sets GL's scissor itself must put it back or invalidate the state.
    void SetScissorRect(int x, int y, int width, int height, bool sendNow);
    void DisableScissor();
    bool IsScissorEnabled() const { return m_ScissorEnabled == 1; }
    void GetScissorRect(int* rect) const;
    // Sends the stored rectangle unless GL holds it already (the render-target code, after it
    // binds a target the rectangle was kept for).
    void SendScissorRect();

    void Clear(unsigned flags, const float color[4], float depth, int stencil, bool colorTargetTakesColor);

    // Forgets the mirrored GL state and the current state objects, so that the next setter sends
    // everything, even for the object that was current.
    void Invalidate();

    // What the setters last applied (alpha test for the generated programs, tests).
    int GetAlphaTestFunction() const { return m_AlphaFunc; }
    float GetAlphaTestReference() const { return m_AlphaRef; }
    int GetColorWriteMask() const { return m_ColorWriteMask; }
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }

    // The GL program last made current through the device (-1: unknown, sends the next one).
    int& CurrentProgram() { return m_CurrentProgram; }

private:
    template <class Desc>
    struct DescLess
    {
        bool operator()(const Desc& a, const Desc& b) const;
    };

    void ApplyFrontFace();

    const bool m_ES3;

    std::map<BlendStateDesc, std::unique_ptr<DeviceBlendStateGLES>, DescLess<BlendStateDesc>> m_BlendStates;
    std::map<DepthStateDesc, std::unique_ptr<DeviceDepthStateGLES>, DescLess<DepthStateDesc>> m_DepthStates;
    std::map<StencilStateDesc, std::unique_ptr<DeviceStencilStateGLES>, DescLess<StencilStateDesc>> m_StencilStates;
    std::map<RasterStateDesc, std::unique_ptr<DeviceRasterStateGLES>, DescLess<RasterStateDesc>> m_RasterStates;

    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_StencilRef = -1;

    int m_AlphaFunc = 255;
    float m_AlphaRef = -1.0f;
    int m_DepthFunc = -1;       // GL enum
    int m_DepthTest = -1;       // depth test enabled
    int m_DepthWrite = -1;
    int m_BlendEnabled = -1;
    int m_SrcFactor = -1, m_DstFactor = -1, m_SrcFactorAlpha = -1, m_DstFactorAlpha = -1;
    int m_Equation = -1, m_EquationAlpha = -1;
    int m_CullMode = -1;
    float m_OffsetFactor = -1000.0f, m_OffsetUnits = -1000.0f;
    int m_ColorWriteMask = -1;
    int m_CurrentProgram = -1;
    int m_ScissorEnabled = -1;
    int m_NormalizationMode = -1;
    bool m_UserBackface = false;
    bool m_NormalizationBackface = false;
    int m_Viewport[4] = {};
    int m_ScissorRect[4] = {};
    // The rectangle GL was last sent, when known.
    int m_SentScissorRect[4] = {};
    bool m_SentScissorKnown = false;
};
