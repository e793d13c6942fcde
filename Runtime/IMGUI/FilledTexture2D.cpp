#include "Runtime/IMGUI/FilledTexture2D.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"

Texture2D* CreateTexture2DForFilling(int width, int height, int format, bool mipMaps)
{
    // Made as the engine's own class, never through the class registry: whatever a program
    // registered under the 2D texture's class id, these textures are real ones.
    Object* object = ProduceObjectOfClass<Texture2D>(kMemBaseObject, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    Object::AllocateAndAssignInstanceID(object);
    auto* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    if (!texture->InitTexture(width, height, format, mipMaps ? Texture2D::kMipMapFlag : 0, 1))
    {
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    texture->GetSettings().m_Aniso = 0;
    return texture;
}

void UploadFilledTexture2D(Texture2D& texture, bool mipMaps)
{
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererNull)
    {
        if (mipMaps)
            texture.RebuildMipMaps();
        texture.ApplySettings();
        return;
    }
    if (mipMaps)
        texture.UpdateImageData();
    else
        texture.UpdateImageDataDontTouchMipmap();
}
