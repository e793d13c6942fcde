#pragma once
// The graphics set-up a texture test runs on: its own device in place of the current one, with
// non-power-of-two sizes fully supported. Restore takes the device away and puts back the caps the
// test found, so that the tests of one program do not see each other's changes.

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

class TextureTestGraphics
{
public:
    void Install(GfxDevice& device)
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&device);
    }
    void Restore()
    {
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

private:
    GraphicsCaps m_SavedCaps;
};
