#pragma once
// The script side of fonts and text: the internal calls behind the managed Font, TextGenerator
// (Managed/Engine/Font.Bindings.cs, TextGenerator.cs) and the style calls that need a font
// (GUIStyle's line height, measures and default font).

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

ScriptingInternalCallTable GetFontInternalCalls();

struct TextGenerator;
// The record a managed TextGenerator holds (null for none or a null object).
TextGenerator* GetScriptTextGeneratorNative(ScriptingObjectPtr generator);
