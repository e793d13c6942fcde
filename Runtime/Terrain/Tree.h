#pragma once
// Tree (class id 193, a component): a tree placed as an ordinary scene object. Before its mesh
// renderer is drawn ("OnWillRenderObject") it hands the renderer the wind of the wind sources at
// the renderer's bounds, turned into the tree's own space, as the shader value "_Wind".
//
// Stored form: the component's m_GameObject only.
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"

class Tree : public Component
{
public:
    DECLARE_OBJECT_CLASS(Tree, Component)

    Tree(MemoryLabel label, ObjectCreationMode mode);
    ~Tree() override = default;

    uint32_t GetSupportedMessages() override { return 16; }
    void OnWillRenderObject();
    static void InitializeClass();
};
