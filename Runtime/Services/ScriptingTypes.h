#pragma once
// The handles through which engine code holds managed values. They name the embedded runtime's
// own types by their struct tags only, so that including this header needs none of the runtime's
// headers; the files that call the runtime include Runtime/Mono/MonoIncludes.h, where these tags
// are the runtime's types.
//
// A managed class is a ScriptingClass* and a managed object a plain void*, as the object model's
// bridge (Runtime/Services/ScriptingBridge.h) has them: a ScriptingClass is the runtime's class
// under another name (see ToMonoClass / FromMonoClass in MonoIncludes.h).

#include <cstdint>

typedef struct _MonoClass MonoClass;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;
typedef struct _MonoArray MonoArray;
typedef struct _MonoException MonoException;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoType MonoType;
typedef struct _MonoImage MonoImage;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoDomain MonoDomain;
typedef struct MonoVTable MonoVTable;

// A managed class (never defined: it is the runtime's MonoClass).
struct ScriptingClass;
using ScriptingClassPtr = ScriptingClass*;
// Any managed object; strings, arrays and exceptions are objects too.
using ScriptingObjectPtr = void*;
using ScriptingStringPtr = MonoString*;
using ScriptingArrayPtr = MonoArray*;
// The exception a managed call threw, as the runtime's invoke hands it back (any object).
using ScriptingExceptionPtr = ScriptingObjectPtr;
using ScriptingFieldPtr = MonoClassField*;
using ScriptingTypePtr = MonoType*;
using ScriptingImagePtr = MonoImage*;
using ScriptingDomainPtr = MonoDomain*;
// A method as the runtime knows it; engine code calls through the ScriptingMethod record that
// wraps it (ScriptingInvocation.h).
using ScriptingRuntimeMethodPtr = MonoMethod*;
// A slot of the runtime's handle table that keeps an object alive.
using ScriptingGCHandle = uint32_t;

struct ScriptingMethod;
