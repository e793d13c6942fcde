#pragma once
// What the player's self-checks share: counting the game objects on the two active lists.

#include "Runtime/Objects/Scene/GameObject.h"

inline int CountActiveList(const GameObjectListNode* head)
{
    int count = 0;
    if (head == nullptr)
        return 0;
    for (const GameObjectListNode* node = head->m_Next; node != nullptr && node != head; node = node->m_Next)
        ++count;
    return count;
}

inline int CountActiveGameObjects()
{
    const ActiveGameObjectLists lists = GetActiveGameObjectLists();
    return CountActiveList(lists.m_Tagged) + CountActiveList(lists.m_Untagged);
}
