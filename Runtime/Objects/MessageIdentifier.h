#pragma once
// Built-in messages: the fixed set of engine events (contacts, transform changes, mesh edits,
// rendering callbacks, application pause and quit, ...) that the engine sends to components.
//
// Each message is one static MessageIdentifier, declared below and defined in
// MessageIdentifier.cpp. Its constructor appends it to a process-wide list of declared messages;
// the message handler registry later reads that list and gives every message its index, which it
// writes back into the static record. Until then the index is -1, and it stays -1 for messages
// with kNoIndex. The list is a circular doubly linked list of nodes under the Permanent label,
// made on the first declaration (static initialisation, so a plain zero-initialised pointer holds
// it) and freed by the runtime clean-up; the records themselves are static and outlive it.
//
// Everything here is main-thread start-up data: declared by static initialisers, indexed once
// while the engine initialises and only read afterwards.

#include <cstdint>
#include <cstring>

struct MessageIdentifier;

// Pseudo class ids of message parameters that are not engine objects. A parameter class id of 0
// means no parameter; ids below kFirstMessageParameterPseudoClassID are engine class ids.
enum MessageParameterClassID : int
{
    kMessageParameterNone = 0,
    kFirstMessageParameterPseudoClassID = 100000,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterControllerColliderHit = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVector3fPointer = 100005,
    kMessageParameterRootMotion = 100006,
    kMessageParameterCollision2D = 100007,
};

// The list of declared messages. The engine uses the one process-wide list; a test may keep its
// own so that its declarations never reach the engine's registry.
class MessageIdentifierList
{
public:
    struct Node
    {
        Node* m_Previous;
        Node* m_Next;
        MessageIdentifier* m_Identifier;
    };

    MessageIdentifierList();
    ~MessageIdentifierList();
    MessageIdentifierList(const MessageIdentifierList&) = delete;
    MessageIdentifierList& operator=(const MessageIdentifierList&) = delete;

    // Appends at the end (before the head), so walking from the head's next visits the
    // declarations in order.
    void Append(MessageIdentifier* identifier);
    // Frees every node; the identifiers are not touched.
    void Clear();
    int GetCount() const { return m_Count; }

    // Calls visit(MessageIdentifier&) for every entry in declaration order.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const Node* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            visit(*node->m_Identifier);
    }

private:
    Node m_Head; // the sentinel; an empty list is the head linked to itself
    int m_Count = 0;
};

struct MessageIdentifier
{
    enum Options : uint32_t
    {
        kNoOptions = 0,
        // Delivered to script behaviours: a forward-all handler receives only messages with this.
        kSendToScripts = 1,
        // Left out of the registry: the message gets no index and keeps -1.
        kNoIndex = 2,
        // Not delivered to a disabled script behaviour; the script side tests it before invoking.
        kDontSendToDisabled = 4,
    };

    // The name is also the name of the script method that receives the message. Both strings must
    // outlive the registry (they are string literals in practice): the registry keeps the pointers.
    const char* m_Name = "";
    // For an integer parameter that stands for a script-side enumeration or record: that type's
    // name, else null.
    const char* m_ScriptParameterName = nullptr;
    int m_MessageIndex = -1;
    int m_ParameterClassID = kMessageParameterNone;
    uint32_t m_Options = kNoOptions;

    // Declares a message in the process-wide list.
    MessageIdentifier(const char* name, uint32_t options, int parameterClassID, const char* scriptParameterName = nullptr);
    // Declares a message in the given list only.
    MessageIdentifier(MessageIdentifierList& list, const char* name, uint32_t options, int parameterClassID,
                      const char* scriptParameterName = nullptr);
    // A record that belongs to no list: the registry's copies and the answer to an unknown index.
    MessageIdentifier() = default;
    MessageIdentifier(const MessageIdentifier&) = default;
    MessageIdentifier& operator=(const MessageIdentifier&) = default;

    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }

    // The process-wide list, or null before the first declaration and after FreeDeclaredMessages.
    static MessageIdentifierList* GetDeclaredMessages();
    // Frees the process-wide list (the runtime clean-up does this).
    static void FreeDeclaredMessages();
};

// The argument of one sending: the parameter's class id (0 when there is none), the value word (an
// integer, a boolean, a float's bits, an engine object or a pointer to a record) and a script
// object for values that exist only on the script side (a controller hit). The value word is
// pointer-sized so that an object or record pointer fits on 64-bit builds as well.
struct MessageData
{
    int m_ParameterClassID = kMessageParameterNone;
    intptr_t m_Value = 0;
    void* m_ScriptingObject = nullptr;

    MessageData() = default;

    void SetInt(int value)
    {
        m_ParameterClassID = kMessageParameterInt;
        m_Value = value;
    }
    void SetBool(bool value)
    {
        m_ParameterClassID = kMessageParameterBool;
        m_Value = value ? 1 : 0;
    }
    void SetFloat(float value)
    {
        m_ParameterClassID = kMessageParameterFloat;
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        m_Value = static_cast<intptr_t>(bits);
    }
    // An engine object (classID is its class) or a record passed by pointer (a pseudo class id).
    void SetPointer(const void* value, int parameterClassID)
    {
        m_ParameterClassID = parameterClassID;
        m_Value = reinterpret_cast<intptr_t>(value);
    }

    int GetInt() const { return static_cast<int>(m_Value); }
    bool GetBool() const { return m_Value != 0; }
    float GetFloat() const
    {
        const uint32_t bits = static_cast<uint32_t>(m_Value);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    template <class T>
    T* GetPointer() const
    {
        return reinterpret_cast<T*>(m_Value);
    }
};

// --- The built-in messages, in declaration order ---
extern MessageIdentifier kEnterTrigger;                    // "OnTriggerEnter", Collider
extern MessageIdentifier kExitTrigger;                     // "OnTriggerExit", Collider
extern MessageIdentifier kStayTrigger;                     // "OnTriggerStay", Collider
extern MessageIdentifier kEnterCollision;                  // "OnCollisionEnter", Collision
extern MessageIdentifier kExitCollision;                   // "OnCollisionExit", Collision
extern MessageIdentifier kStayCollision;                   // "OnCollisionStay", Collision
extern MessageIdentifier kEnterCollision2D;                // "OnCollisionEnter2D", Collision2D
extern MessageIdentifier kExitCollision2D;                 // "OnCollisionExit2D", Collision2D
extern MessageIdentifier kStayCollision2D;                 // "OnCollisionStay2D", Collision2D
extern MessageIdentifier kEnterTrigger2D;                  // "OnTriggerEnter2D", Collider2D
extern MessageIdentifier kExitTrigger2D;                   // "OnTriggerExit2D", Collider2D
extern MessageIdentifier kStayTrigger2D;                   // "OnTriggerStay2D", Collider2D
extern MessageIdentifier kJointBreak;                      // "OnJointBreak", float
extern MessageIdentifier kTransformChanged;                // "OnTransformChanged", int
extern MessageIdentifier kParticleCollisionEvent;          // "OnParticleCollision", GameObject
extern MessageIdentifier kDidModifyMeshValidity;           // "OnDidModifyMeshValidity"
extern MessageIdentifier kDidDeleteMesh;                   // "OnDidModifyMeshDelete", Mesh
extern MessageIdentifier kDidModifyBounds;                 // "OnDidModifyMeshBounds"
extern MessageIdentifier kDidModifyMesh;                   // "OnDidModifyMesh"
extern MessageIdentifier kLayerChanged;                    // "OnLayersChanged"
extern MessageIdentifier kDestroyedComponent;              // "OnDestroyedComponent", no index
extern MessageIdentifier kDidAddComponent;                 // "OnDidAddComponent", Component
extern MessageIdentifier kBecameVisible;                   // "OnBecameVisible"
extern MessageIdentifier kBecameInvisible;                 // "OnBecameInvisible"
extern MessageIdentifier kWillRenderObject;                // "OnWillRenderObject"
extern MessageIdentifier kPreCull;                         // "OnPreCull"
extern MessageIdentifier kPostRender;                      // "OnPostRender"
extern MessageIdentifier kPreRender;                       // "OnPreRender"
extern MessageIdentifier kControllerColliderHit;           // "OnControllerColliderHit", ControllerColliderHit
extern MessageIdentifier kAnimatorMove;                    // "OnAnimatorMove"
extern MessageIdentifier kAnimatorMoveBuiltin;             // "OnAnimatorMoveBuiltin", root-motion record
extern MessageIdentifier kAnimatorIK;                      // "OnAnimatorIK", int
extern MessageIdentifier kForceRecreateCollider;           // "ForceRecreateCollider"
extern MessageIdentifier kRecreateRigidBodyDependencies2D; // "RecreateRigidBodyDependencies2D", Rigidbody2D
extern MessageIdentifier kServerInitialized;               // "OnServerInitialized", NetworkPlayer
extern MessageIdentifier kPlayerConnected;                 // "OnPlayerConnected", NetworkPlayer
extern MessageIdentifier kConnectedToServer;               // "OnConnectedToServer"
extern MessageIdentifier kPlayerDisconnected;              // "OnPlayerDisconnected", NetworkPlayer
extern MessageIdentifier kDisconnectedFromServer;          // "OnDisconnectedFromServer", NetworkDisconnection
extern MessageIdentifier kFailedToConnect;                 // "OnFailedToConnect", NetworkConnectionError
extern MessageIdentifier kFailedToConnectToMasterServer;   // "OnFailedToConnectToMasterServer", NetworkConnectionError
extern MessageIdentifier kDisconnectedFromMasterServer;    // "OnDisconnectedFromMasterServer", NetworkDisconnection
extern MessageIdentifier kMasterServerEvent;               // "OnMasterServerEvent", MasterServerEvent
extern MessageIdentifier kLevelWasLoaded;                  // "OnLevelWasLoaded", int
extern MessageIdentifier kApplicationPause;                // "OnApplicationPause", bool
extern MessageIdentifier kApplicationFocus;                // "OnApplicationFocus", bool
extern MessageIdentifier kApplicationQuit;                 // "OnApplicationQuit"
extern MessageIdentifier kTerrainChanged;                  // "OnTerrainChanged", TerrainChangedFlags
extern MessageIdentifier kSetLightmapIndex;                // "SetLightmapIndex", int
extern MessageIdentifier kShiftLightmapIndex;              // "ShiftLightmapIndex", int
extern MessageIdentifier kDidModifyAnimatorController;     // "OnDidModifyAnimatorController"
extern MessageIdentifier kDidModifyMotion;                 // "OnDidModifyMotion"
extern MessageIdentifier kDidVelocityChange;               // "OnDidVelocityChange", Vector3f by pointer
extern MessageIdentifier kDidModifyAvatar;                 // "OnDidModifyAvatar"
extern MessageIdentifier kRectTransformRemoved;            // "OnRectTransformRemoved"
extern MessageIdentifier kRectTransformDimensionsChange;   // "OnRectTransformDimensionsChange"

// How many built-in messages are declared above.
inline constexpr int kBuiltinMessageCount = 56;
