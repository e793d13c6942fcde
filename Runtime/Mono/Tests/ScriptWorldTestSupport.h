#pragma once
// The engine classes that a test program of script behaviours registers before it starts the
// object model: game objects and their components, the asset classes scripts are stored as, the
// managers the script runtime and the behaviours reach (scripting, resources, time, delayed calls),
// and the behaviour classes. A script world calls the managed runtime's registration before the
// class init functions, as the start-up does (TestWorldHooks::beforeClassInit).
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRegistration.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"

inline void RegisterScriptWorldClasses()
{
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    EditorExtension::RegisterClassID();
    NamedObject::RegisterClassID();
    TextAsset::RegisterClassID();
    MonoScript::RegisterClassID();
    MonoManager::RegisterClassID();
    ResourceManager::RegisterClassID();
    GameManager::RegisterClassID();
    TimeManager::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    Behaviour::RegisterClassID();
    MonoBehaviour::RegisterClassID();
}

// The runtime's bridge, then the managed runtime's registration that adds the script behaviours'
// entries to it: what the player's start-up makes before the class init callbacks.
inline void RegisterScriptWorldServices()
{
    RegisterMonoScriptingBridge();
    RegisterMonoServices();
}
