#pragma once
// NamedObject (class id 130, base EditorExtension, abstract): the base of every asset class that
// carries a name (meshes, materials, textures, fonts, ...). It stores the name as "m_Name".
//
// The name is an InternedString made under the object's own memory label, so a named asset's name
// is accounted (and freed) with the asset.

#include "Runtime/Core/InternedString.h"
#include "Runtime/Objects/EditorExtension.h"

class NamedObject : public EditorExtension
{
public:
    // RegisterClass registers EditorExtension first when needed, then class 130 (abstract).
    // RegisterClassID, the registration stub: class 130 carries only its register callback.
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)

    const char* GetName() const override { return m_Name.c_str(); }
    // A text equal byte for byte to the current name changes nothing; null is taken as "".
    void SetName(const char* name) override;

    // Every named asset class's field transfer calls this first: "m_Name", aligned after it.
    DECLARE_OBJECT_SERIALIZE()

protected:
    NamedObject(MemoryLabel label, ObjectCreationMode mode);

private:
    InternedString m_Name;
};
