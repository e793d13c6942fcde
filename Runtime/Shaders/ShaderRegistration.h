#pragma once
// The shaders' registration with the services below them (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) once the graphics device and the built-in textures
// exist (the shader runtime's start-up):
// - Quillan::ShaderAssetCalls, Quillan::SetMarkMaterialPropertiesChanged and
//   GfxDeviceResourceHooks::reloadAllShaders (Shader::InstallRuntimeCalls, which keeps the other
//   resource kinds' entries).
// Each shader made later enters them again (its constructor), and they stay at shut-down: they
// serve any shader still alive.

void RegisterShaderServices();
