#pragma once
// Motion (class 207, base NamedObject, abstract): what the animator's state machines can play. It
// keeps the list of the objects that use it (controllers, animators), so that it can tell them
// with "OnDidModifyMotion" when it changes.

#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"

class Motion : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Motion, NamedObject)

    ~Motion() override;

    // Links the user's list and the motion's user list to each other.
    virtual void AddObjectUser(ObjectLinkList& user);
    // Sends "OnDidModifyMotion" to the owner of every user, the last linked first.
    void NotifyObjectUsers();
    ObjectLinkList& GetObjectUsers() { return m_ObjectUsers; }

protected:
    Motion(MemoryLabel label, ObjectCreationMode mode);

private:
    ObjectLinkList m_ObjectUsers;
};
