#pragma once
// The textures' registration with the services below them (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - PreloadManagerHooks::processTextureUploadQueue: the loading thread's main-thread step uploads
//   the 2D textures' pending queue (Texture2D::UploadPendingTextures);
// - QualitySettingsHooks::setAnisoMode and setMasterTextureLimit (Texture::InstallQualitySettingsHooks).
// Both tables are read, modified and written: the other modules' entries stay.

void RegisterTextureServices();
void UnregisterTextureServices();
