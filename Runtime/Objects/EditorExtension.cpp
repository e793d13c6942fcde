/*
 * Enters the class in the registry with class id 0 as its base, registering that root first when
 * it has no record yet.
 */
#include "Runtime/Objects/EditorExtension.h"

void EditorExtension::RegisterClass()
{
    if (Object::ClassIDToClassRecord(0) == nullptr)
        Object::RegisterClass();
    Object::RegisterClassInfo(kClassID, 0, "EditorExtension", sizeof(EditorExtension),
                              &ProduceObjectOfClass<EditorExtension>, false);
}

void EditorExtension::RegisterClassID() { RegisterClassCallbacks(kClassID, &EditorExtension::RegisterClass, nullptr, nullptr, nullptr); }
