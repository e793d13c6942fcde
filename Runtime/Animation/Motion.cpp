/*
 * Ties a motion to the objects that use it through a list of mutual links and sends them a message
 * when the motion changes; registration enters the class as abstract, on top of its base.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifier.h"

Motion::Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_ObjectUsers(this, kMemDynamicArray) {}

Motion::~Motion()
{
    m_ObjectUsers.Clear();
}

void Motion::AddObjectUser(ObjectLinkList& user)
{
    ObjectLinkList::LinkMutual(m_ObjectUsers, user);
}

void Motion::NotifyObjectUsers()
{
    m_ObjectUsers.SendBuiltinMessageToAll(kDidModifyMotion);
}

void Motion::RegisterClass()
{
    // The base may have been registered already through another class.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Motion), &ProduceNothing, true);
}

void Motion::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Motion::RegisterClass, nullptr, nullptr, nullptr);
}
