#pragma once
// The engine classes that a test program of script behaviours registers before it starts the
// object model: game objects and their components, the asset classes scripts are stored as, the
// managers the script runtime and the behaviours reach (scripting, resources, time, delayed calls),
// and the behaviour classes.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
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
