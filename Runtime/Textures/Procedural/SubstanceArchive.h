#pragma once
// SubstanceArchive (class id 184, base NamedObject): a procedural package. It stores the assembly
// bytes of the procedural-texture kit (Platform/Procedural: a small node graph in the "OPGA"
// form) from which procedural materials link their graphs, and keeps, for the package's lifetime,
// the linked data saved under a prototype name by materials that link into the package (flag bit 7
// of ProceduralMaterial). The pushed flag and the set of pushed prototype names live only during
// one PackSubstances call (SubstanceLinker.h).
//
// Stored form (every pass): the NamedObject part, "m_PackageData" (vector of UInt8), aligned.
// The bytes are outside input: the kit checks them in full when a link pushes them.
//
// The linked-data store is used by the one link that runs at a time (on the procedural worker or
// under the procedural input lock on the main thread); the package is destroyed on the main thread
// once no material links it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/Scene/NamedObject.h"

class SubstanceArchive : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)

    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    DECLARE_OBJECT_SERIALIZE()

    const uint8_t* GetData() const { return m_PackageData.data(); }
    size_t GetDataSize() const { return m_PackageData.size(); }
    void SetData(std::vector<uint8_t> bytes) { m_PackageData = std::move(bytes); }

    bool HasLinkedData(const std::string& prototypeName) const;
    // The saved block (32-byte aligned, label "Substance"), or null.
    const uint8_t* GetLinkedData(const std::string& prototypeName) const;
    // Saves a copy under the name. "Trying to save linked substance data to a package that already
    // has it" (warning) when one is there, "Could not allocate memory for a Substance package
    // linked data" (warning) when the copy cannot be made; either answers false.
    bool SaveLinkedData(const std::string& prototypeName, const uint8_t* bytes, size_t count);

    // During one link: whether the assembly was pushed, and the prototype names pushed.
    bool IsPushed() const { return m_Pushed; }
    void SetPushed(bool pushed) { m_Pushed = pushed; }
    std::set<std::string>& GetPushedPrototypeNames() { return m_PushedPrototypeNames; }

private:
    std::vector<uint8_t> m_PackageData;
    std::map<std::string, uint8_t*> m_LinkedData;
    bool m_Pushed = false;
    std::set<std::string> m_PushedPrototypeNames;
};
