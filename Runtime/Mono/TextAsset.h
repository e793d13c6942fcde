#pragma once
// TextAsset (class id 49, base NamedObject, not abstract): a block of text stored in the data
// files, "m_Script", with the path it came from, "m_PathName". It is the base of the shader asset
// (and of the script asset), which keep their source in the same field and answer their own name.

#include <string>

#include "Runtime/Services/ScriptingTypes.h"
#include "Runtime/Objects/Scene/NamedObject.h"

class TextAsset : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

    TextAsset(MemoryLabel label, ObjectCreationMode mode);

    // Does nothing (the base's step is not run either).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override {}

    // Stored form: the NamedObject part, "m_Script" (meta flags 1), "m_PathName" (meta flags 1),
    // each aligned to 4 bytes after its characters. The remap pass has nothing beyond the name.
    DECLARE_OBJECT_SERIALIZE()

    // Stores the text. Unless keepAsIs is set, a text that is not valid UTF-8 keeps only its bytes
    // up to 126 (control bytes stay), so that scripts can always be given it as a string.
    virtual void SetScript(const std::string& text, bool keepAsIs);
    void SetScriptDefault(const std::string& text) { SetScript(text, false); }
    // "" here; subclasses answer the class or shader name their text declares.
    virtual std::string GetScriptClassName() const { return std::string(); }

    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

protected:
    std::string m_Script;
    std::string m_PathName;
};

// The native body of the managed "TextAsset"."text" getter (internal call
// "OrvelEngine.TextAsset::get_text", an entry of this subsystem's internal-call table): the stored
// text as a new managed string (empty when it is not valid UTF-8, as a text read from data may
// be). A wrapper whose text asset is gone raises a NullReferenceException in the caller.
ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUTF8(const char* bytes, size_t length);
