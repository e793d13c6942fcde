#pragma once
// The managed side of an asynchronous operation (AsyncOperation.h): a managed handle object of
// OrvelEngine.AsyncOperation or a class derived from it, whose first field (m_Ptr) holds the
// operation, where a yielding coroutine looks for it.

#include "Runtime/Services/ScriptingTypes.h"

class AsyncOperation;

// A new managed object of the engine module's class (className in the OrvelEngine name space)
// that holds its own reference to the operation (dropped by its finalizer); null when the class
// is not loaded.
ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, const char* className = "AsyncOperation");
