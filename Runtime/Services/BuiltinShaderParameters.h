#pragma once
// BuiltinShaderParameters: held and called by orvel_property_names (FastPropertyName.cpp (ChooseID,
// GetName)); docs/upcalls.md lists who fills it and when.

// The graphics device's built-in parameter names, by kind. Each finder answers the parameter's
// number for a name (any alias) or -1; each namer answers the canonical name of a number or null.
struct BuiltinShaderParameters
{
    int (*findVector)(const char* name) = nullptr;
    int (*findMatrix)(const char* name) = nullptr;
    int (*findTexture)(const char* name) = nullptr;
    const char* (*vectorName)(int number) = nullptr;
    const char* (*matrixName)(int number) = nullptr;
    const char* (*textureName)(int number) = nullptr;
};
// Registers the device's tables (copied); null removes them. Names given ids before keep them.
void SetBuiltinShaderParameters(const BuiltinShaderParameters* parameters);
