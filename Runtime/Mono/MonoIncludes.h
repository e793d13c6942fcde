#pragma once
// The embedded runtime's headers, for the files of the script runtime bridge that call it. Engine
// headers include Runtime/Services/ScriptingTypes.h instead and never this one.

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/utils/mono-error.h>

#include "Runtime/Services/ScriptingTypes.h"

// A ScriptingClass is the runtime's class under the engine's name.
inline MonoClass* ToMonoClass(ScriptingClass* klass) { return reinterpret_cast<MonoClass*>(klass); }
inline ScriptingClass* FromMonoClass(MonoClass* klass) { return reinterpret_cast<ScriptingClass*>(klass); }
inline MonoObject* ToMonoObject(ScriptingObjectPtr object) { return static_cast<MonoObject*>(object); }
