/*
 * Registration edits a copy of the current hook table, or of a default one when none is set, and
 * writes it back; unregistration clears the upload entry only while it still holds this function,
 * so a later replacement survives.
 */
#include "Runtime/Textures/TextureRegistration.h"

#include "Runtime/Services/PreloadManagerHooks.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

void RegisterTextureServices()
{
    const PreloadManagerHooks* current = GetPreloadManagerHooks();
    PreloadManagerHooks hooks = current != nullptr ? *current : PreloadManagerHooks();
    hooks.processTextureUploadQueue = &Texture2D::UploadPendingTextures;
    SetPreloadManagerHooks(&hooks);
    Texture::InstallQualitySettingsHooks();
}

void UnregisterTextureServices()
{
    Texture::RemoveQualitySettingsHooks();
    const PreloadManagerHooks* current = GetPreloadManagerHooks();
    if (current == nullptr || current->processTextureUploadQueue != &Texture2D::UploadPendingTextures)
        return;
    PreloadManagerHooks hooks = *current;
    hooks.processTextureUploadQueue = nullptr;
    SetPreloadManagerHooks(&hooks);
}
