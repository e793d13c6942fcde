/*
 * Forwards start-up registration to the same installer that shader construction runs.
 */
#include "Runtime/Shaders/ShaderRegistration.h"

#include "Runtime/Shaders/Shader.h"

void RegisterShaderServices() { Shader::InstallRuntimeCalls(); }
