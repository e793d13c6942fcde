/*
 * Builds the list of declared messages from static constructors and defines the built-in messages
 * that fill it. Each definition at the end runs a constructor that makes the process-wide list if
 * there is none yet and appends the record's own address. The registry set-up walks that list
 * afterwards and writes an index into each record it points to, so every declaration has to be
 * constructed before then. Clean-up deletes the list and its nodes but leaves the records alone.
 */
#include "Runtime/Objects/MessageIdentifier.h"

#include <new>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
// Zero-initialised before any constructor runs, so declarations in any translation unit's static
// initialisers find it in a defined state whatever the initialisation order.
MessageIdentifierList* s_DeclaredMessages = nullptr;

constexpr uint32_t kToScripts = MessageIdentifier::kSendToScripts;
// The value is 1 | 4 = 5. HasOption is true when at least one of the bits passed to it is set, so
// testing for this combination would also accept a message that has only kSendToScripts; test the
// two bits separately.
constexpr uint32_t kToEnabledScripts = MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled;

// The initialise callback is null because the list is built by the identifiers' constructors; only
// the freeing needs a hook.
RegisterRuntimeInitializeAndCleanup s_DeclaredMessagesCallbacks(nullptr, &MessageIdentifier::FreeDeclaredMessages);
} // namespace

// ---------------------------------------------------------------------------------------------
// The list

MessageIdentifierList::MessageIdentifierList()
{
    // Linking the head to itself spares Append and Clear a special case for the empty list. Nodes
    // point back at this member's address, so a list object must stay where it was constructed.
    m_Head.m_Previous = &m_Head;
    m_Head.m_Next = &m_Head;
    m_Head.m_Identifier = nullptr;
}

MessageIdentifierList::~MessageIdentifierList() { Clear(); }

void MessageIdentifierList::Append(MessageIdentifier* identifier)
{
    // Raw memory is enough because Node has only plain pointers, and all three are assigned below.
    Node* node = static_cast<Node*>(ORVEL_MALLOC(kMemPermanent, sizeof(Node)));
    node->m_Identifier = identifier;
    node->m_Next = &m_Head;
    // The old tail has to be read from the head before the head is relinked. With A in the list,
    // appending B sets B's previous to A, A's next to B and the head's previous to B.
    node->m_Previous = m_Head.m_Previous;
    // In an empty list the head's previous is the head itself, so this line sets the head's next
    // to the new node.
    m_Head.m_Previous->m_Next = node;
    m_Head.m_Previous = node;
    ++m_Count;
}

void MessageIdentifierList::Clear()
{
    Node* node = m_Head.m_Next;
    while (node != &m_Head)
    {
        // The link is read before the node is freed, as it lies in the memory being released.
        Node* next = node->m_Next;
        ORVEL_FREE(kMemPermanent, node);
        node = next;
    }
    // Relinking the head drops the pointers to freed nodes, so the list can be appended to again,
    // and a second Clear, such as the destructor's, finds nothing to free.
    m_Head.m_Previous = &m_Head;
    m_Head.m_Next = &m_Head;
    m_Count = 0;
}

// ---------------------------------------------------------------------------------------------
// Identifiers

MessageIdentifier::MessageIdentifier(const char* name, uint32_t options, int parameterClassID,
                                     const char* scriptParameterName)
    : m_Name(name), m_ScriptParameterName(scriptParameterName), m_ParameterClassID(parameterClassID), m_Options(options)
{
    if (s_DeclaredMessages == nullptr)
        s_DeclaredMessages = ORVEL_NEW(kMemPermanent, MessageIdentifierList)();
    // The list keeps this address, not a copy, so the record must neither move nor die while the
    // list is in use. Copying a record does not declare it, since the defaulted copy constructor
    // appends nothing.
    s_DeclaredMessages->Append(this);
}

MessageIdentifier::MessageIdentifier(MessageIdentifierList& list, const char* name, uint32_t options,
                                     int parameterClassID, const char* scriptParameterName)
    : m_Name(name), m_ScriptParameterName(scriptParameterName), m_ParameterClassID(parameterClassID), m_Options(options)
{
    list.Append(this);
}

MessageIdentifierList* MessageIdentifier::GetDeclaredMessages() { return s_DeclaredMessages; }

void MessageIdentifier::FreeDeclaredMessages()
{
    ORVEL_DELETE(s_DeclaredMessages, kMemPermanent);
    // With the pointer null again, GetDeclaredMessages reports no list, and a later declaration
    // would start a new one instead of appending to freed memory.
    s_DeclaredMessages = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The built-in messages. Their order here is the order of the declared list and nothing more: the
// indices come from the names' byte order.

MessageIdentifier kEnterTrigger("OnTriggerEnter", kToScripts, kColliderClassID);
MessageIdentifier kExitTrigger("OnTriggerExit", kToScripts, kColliderClassID);
MessageIdentifier kStayTrigger("OnTriggerStay", kToScripts, kColliderClassID);
MessageIdentifier kEnterCollision("OnCollisionEnter", kToScripts, kMessageParameterCollision);
MessageIdentifier kExitCollision("OnCollisionExit", kToScripts, kMessageParameterCollision);
MessageIdentifier kStayCollision("OnCollisionStay", kToScripts, kMessageParameterCollision);
// The 2D messages are separate names with their own indices, so a handler registered for
// OnCollisionEnter is not called for this one. The shorter name sorts first because it is a prefix
// of the longer.
MessageIdentifier kEnterCollision2D("OnCollisionEnter2D", kToScripts, kMessageParameterCollision2D);
MessageIdentifier kExitCollision2D("OnCollisionExit2D", kToScripts, kMessageParameterCollision2D);
MessageIdentifier kStayCollision2D("OnCollisionStay2D", kToScripts, kMessageParameterCollision2D);
MessageIdentifier kEnterTrigger2D("OnTriggerEnter2D", kToScripts, kCollider2DClassID);
MessageIdentifier kExitTrigger2D("OnTriggerExit2D", kToScripts, kCollider2DClassID);
MessageIdentifier kStayTrigger2D("OnTriggerStay2D", kToScripts, kCollider2DClassID);
// A float travels as its bit pattern: 1.0f is stored as 0x3F800000, so a handler must read it with
// GetFloat, not GetInt.
MessageIdentifier kJointBreak("OnJointBreak", kToScripts, kMessageParameterFloat);
MessageIdentifier kTransformChanged("OnTransformChanged", MessageIdentifier::kNoOptions, kMessageParameterInt);
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", kToScripts, kGameObjectClassID);
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity", MessageIdentifier::kNoOptions, kMessageParameterNone);
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete", MessageIdentifier::kNoOptions, kMeshClassID);
MessageIdentifier kDidModifyBounds("OnDidModifyMeshBounds", MessageIdentifier::kNoOptions, kMessageParameterNone);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNoOptions, kMessageParameterNone);
MessageIdentifier kLayerChanged("OnLayersChanged", MessageIdentifier::kNoOptions, kMessageParameterNone);
// The constructor still appends this record to the list; it is the registry that passes over it,
// so its index stays -1 and registering a handler for it is refused.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kNoIndex, kMessageParameterNone);
MessageIdentifier kDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, kComponentClassID);
MessageIdentifier kBecameVisible("OnBecameVisible", kToScripts, kMessageParameterNone);
MessageIdentifier kBecameInvisible("OnBecameInvisible", kToScripts, kMessageParameterNone);
MessageIdentifier kWillRenderObject("OnWillRenderObject", kToEnabledScripts, kMessageParameterNone);
MessageIdentifier kPreCull("OnPreCull", kToEnabledScripts, kMessageParameterNone);
MessageIdentifier kPostRender("OnPostRender", kToEnabledScripts, kMessageParameterNone);
MessageIdentifier kPreRender("OnPreRender", kToEnabledScripts, kMessageParameterNone);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kToScripts, kMessageParameterControllerColliderHit);
MessageIdentifier kAnimatorMove("OnAnimatorMove", kToEnabledScripts, kMessageParameterNone);
// Without kSendToScripts a forward-all handler is not given this message, unlike OnAnimatorMove
// above; it reaches only handlers registered at its own index.
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageIdentifier::kNoOptions, kMessageParameterRootMotion);
MessageIdentifier kAnimatorIK("OnAnimatorIK", kToEnabledScripts, kMessageParameterInt);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNoOptions, kMessageParameterNone);
MessageIdentifier kRecreateRigidBodyDependencies2D("RecreateRigidBodyDependencies2D", MessageIdentifier::kNoOptions,
                                                   kRigidbody2DClassID);
// The value is still sent as an integer; the last argument only names the script-side type it
// stands for. Where it is left out, as for OnLevelWasLoaded, the name is null.
MessageIdentifier kServerInitialized("OnServerInitialized", kToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", kToScripts, kMessageParameterNone);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kToScripts, kMessageParameterInt, "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kToScripts, kMessageParameterInt,
                                          "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", kToScripts, kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kToScripts, kMessageParameterInt,
                                                 "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kToScripts, kMessageParameterInt,
                                                "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kToScripts, kMessageParameterInt, "MasterServerEvent");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", kToScripts, kMessageParameterInt);
MessageIdentifier kApplicationPause("OnApplicationPause", kToScripts, kMessageParameterBool);
MessageIdentifier kApplicationFocus("OnApplicationFocus", kToScripts, kMessageParameterBool);
MessageIdentifier kApplicationQuit("OnApplicationQuit", kToScripts, kMessageParameterNone);
MessageIdentifier kTerrainChanged("OnTerrainChanged", kToScripts, kMessageParameterInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", kToScripts, kMessageParameterInt);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", kToScripts, kMessageParameterInt);
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController", MessageIdentifier::kNoOptions,
                                               kMessageParameterNone);
MessageIdentifier kDidModifyMotion("OnDidModifyMotion", MessageIdentifier::kNoOptions, kMessageParameterNone);
// The options hold 4 without 1, so this message is not meant for scripts and a forward-all handler
// does not receive it.
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", MessageIdentifier::kDontSendToDisabled,
                                     kMessageParameterVector3fPointer);
MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar", MessageIdentifier::kNoOptions, kMessageParameterNone);
MessageIdentifier kRectTransformRemoved("OnRectTransformRemoved", kToScripts, kMessageParameterNone);
MessageIdentifier kRectTransformDimensionsChange("OnRectTransformDimensionsChange", kToScripts, kMessageParameterNone);
