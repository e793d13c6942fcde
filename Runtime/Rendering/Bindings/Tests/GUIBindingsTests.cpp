// The managed GUI elements: every entry of the table names an internal call of the engine module;
// a script's colour, inset and borders reach the GUI texture; the game object's and component's
// getters find it; a script's hit test through the GUI layer finds the element under the point;
// a destroyed GUI texture raises in the script.
#include "Runtime/Rendering/Bindings/GUIBindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
TEST(GUIBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetGUIInternalCalls()); }

// Builds two native game objects, a camera with a GUI layer and an element with a GUI texture, and
// ties a managed wrapper to each part. The tests call managed methods on the wrappers and check
// the native side, or the other way round.
class GUIScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {Transform::kClassID, &Transform::RegisterClassID}, {Behaviour::kClassID, &Behaviour::RegisterClassID},
                                 {Camera::kClassID, &Camera::RegisterClassID}, {GUILayer::kClassID, &GUILayer::RegisterClassID},
                                 {GUITexture::kClassID, &GUITexture::RegisterClassID}});
        // The order matters for the teardown, which undoes these steps in reverse: the GUI layer
        // class, then the render manager, then the game object class.
        GameObject::InitializeClass();
        CreateRenderManager();
        // Both points used by the hit test, x 50 and x 200 at y 50, lie inside this window, so a
        // miss is due to the element's bounds and not to the window's edge.
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 320.0f, 480.0f));
        GUILayer::InitializeClass();
        AddInternalCallTable(GetGUIInternalCalls().calls, GetGUIInternalCalls().count);
        m_Engine = LoadEngineModuleForTests();
        ASSERT_NE(m_Engine, nullptr);

        GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID, GUILayer::kClassID});
        // Listed as soon as it exists, because TearDown also runs when an assertion ends SetUp
        // early, and it destroys what is listed.
        m_GameObjects.push_back(cameraObject);
        m_Layer = static_cast<GUILayer*>(cameraObject->GetComponentExactClassID(GUILayer::kClassID));
        m_CameraObject = Bind("GameObject", cameraObject);
        m_LayerWrapper = Bind("GUILayer", m_Layer);

        GameObject* elementObject = CreateGameObjectWithComponentIDs("Element", {GUITexture::kClassID});
        m_GameObjects.push_back(elementObject);
        // With a scale of zero the transform contributes no size, which leaves the pixel inset set
        // below to decide the extent.
        elementObject->GetTransformPtr()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        m_Texture = static_cast<GUITexture*>(elementObject->GetComponentExactClassID(GUITexture::kClassID));
        // Covers 10 to 110 on both axes, since position plus size is 10 + 100. The point (50, 50)
        // is therefore inside and (200, 50) is outside.
        m_Texture->SetPixelInset(Rectf(10.0f, 10.0f, 100.0f, 100.0f));
        m_ElementObject = Bind("GameObject", elementObject);
        m_TextureWrapper = Bind("GUITexture", m_Texture);
        // Bind answers null for a class it cannot find, so this stops the test before a null
        // wrapper is used as the target of a call.
        ASSERT_NE(m_TextureWrapper, nullptr);
        ASSERT_NE(m_LayerWrapper, nullptr);
    }
    void TearDown() override
    {
        // The objects go first, while the layer class and the render manager that their components
        // were set up with are still alive.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        GUILayer::CleanupClass();
        DestroyRenderManager();
        GameObject::CleanupClass();
    }
    // Creates a managed instance of the engine class and links it to the native object. Getters
    // are later expected to return this very instance, so the tests can compare pointers.
    MonoObject* Bind(const char* className, Object* object)
    {
        ScriptingClass* klass = GetTestClass(m_Engine, "OrvelEngine", className);
        return klass != nullptr ? ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), object)) : nullptr;
    }
    // Calls the method of the object's managed class (or of its base classes) with the arguments.
    MonoObject* Call(MonoObject* self, const char* method, std::vector<void*> arguments, MonoObject** exception)
    {
        // The Mono lookup searches only the class it is given, so the loop climbs to the parents
        // until the name and the argument count match. This is how a getter declared on a base
        // class is found from a GUITexture wrapper.
        MonoMethod* found = nullptr;
        for (MonoClass* klass = mono_object_get_class(self); klass != nullptr && found == nullptr; klass = mono_class_get_parent(klass))
            found = mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and the function leaves here before invoking a null method.
        if (found == nullptr)
            return nullptr;
        *exception = nullptr;
        // Mono expects a pointer to the data for a value type but the object itself for a
        // reference type, which is why callers pass &color but a plain border.
        return mono_runtime_invoke(found, self, arguments.empty() ? nullptr : arguments.data(), exception);
    }

    ScriptingImagePtr m_Engine = nullptr;
    // The fixture owns these objects and destroys them in TearDown; their components, such as
    // m_Layer and m_Texture, go with them.
    std::vector<GameObject*> m_GameObjects;
    GUILayer* m_Layer = nullptr;
    GUITexture* m_Texture = nullptr;
    MonoObject* m_CameraObject = nullptr;
    MonoObject* m_LayerWrapper = nullptr;
    MonoObject* m_ElementObject = nullptr;
    MonoObject* m_TextureWrapper = nullptr;
};

TEST_F(GUIScriptTest, AScriptsColourInsetAndBordersReachTheGUITexture)
{
    MonoObject* exception = nullptr;
    // Four different channel values, so channels that were swapped on the way would not compare
    // equal.
    ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    Call(m_TextureWrapper, "set_color", {&color}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Texture->GetColor(), color);
    MonoObject* boxed = Call(m_TextureWrapper, "get_color", {}, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(boxed, nullptr);
    // A struct returned through the invoke call comes back boxed, so the value has to be unboxed
    // before it is read.
    EXPECT_EQ(*static_cast<ColorRGBAf*>(mono_object_unbox(boxed)), color);

    // The negative origin must survive the trip: this inset runs from -32 to 32 in x and from -16
    // to 16 in y.
    Rectf inset(-32.0f, -16.0f, 64.0f, 32.0f);
    Call(m_TextureWrapper, "set_pixelInset", {&inset}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Texture->GetPixelInset(), inset);

    // Set on the native side with different values, so the getter is tested independently of the
    // setter and a mix-up of left and top would show.
    m_Texture->SetLeftBorder(3);
    m_Texture->SetTopBorder(5);
    MonoObject* border = Call(m_TextureWrapper, "get_border", {}, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(border, nullptr);
    // A managed RectOffset keeps its values in its native record.
    RectOffset* values = GetScriptRectOffsetNative(border);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->left, 3);
    EXPECT_EQ(values->top, 5);
    // Changes the record behind the same managed object, which is then handed back. The right
    // border must arrive as 7 while the left one keeps the 3 that it was read with.
    values->right = 7;
    Call(m_TextureWrapper, "set_border", {border}, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(m_Texture->GetRightBorder(), 7);
    EXPECT_EQ(m_Texture->GetLeftBorder(), 3);

    EXPECT_EQ(Call(m_TextureWrapper, "get_texture", {}, &exception), nullptr) << "no texture";
    ASSERT_EQ(exception, nullptr);
}

TEST_F(GUIScriptTest, TheGettersFindTheGUITextureOfTheGameObject)
{
    MonoObject* exception = nullptr;
    // Compares object identity: the getter must return the wrapper bound in SetUp, not a second
    // one for the same texture.
    EXPECT_EQ(Call(m_ElementObject, "get_guiTexture", {}, &exception), m_TextureWrapper);
    EXPECT_EQ(Call(m_ElementObject, "get_guiElement", {}, &exception), m_TextureWrapper) << "a GUI texture is a GUI element";
    EXPECT_EQ(Call(m_TextureWrapper, "get_guiTexture", {}, &exception), m_TextureWrapper) << "the component's getter";
    // The camera object carries no GUI texture, so the answer is null. The layer on the next line
    // belongs to the same object and gets the same answer.
    EXPECT_EQ(Call(m_CameraObject, "get_guiTexture", {}, &exception), nullptr);
    EXPECT_EQ(Call(m_LayerWrapper, "get_guiTexture", {}, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(GUIScriptTest, AScriptsHitTestFindsTheElementUnderThePointAfterADraw)
{
    MonoObject* exception = nullptr;
    Vector3f over(50.0f, 50.0f, 0.0f);
    // The same point is tested before and after Render, so the draw is the only thing that can
    // change the answer from null to the element.
    EXPECT_EQ(Call(m_LayerWrapper, "HitTest", {&over}, &exception), nullptr) << "not drawn yet";
    m_Layer->Render();
    EXPECT_EQ(Call(m_LayerWrapper, "HitTest", {&over}, &exception), m_TextureWrapper);
    ASSERT_EQ(exception, nullptr);
    // Only x moves, from 50 to 200; y stays within the element, so the miss comes from the right
    // edge at 110.
    Vector3f beside(200.0f, 50.0f, 0.0f);
    EXPECT_EQ(Call(m_LayerWrapper, "HitTest", {&beside}, &exception), nullptr);
    ASSERT_EQ(exception, nullptr);
}

TEST_F(GUIScriptTest, ADestroyedGUITextureRaisesInTheScript)
{
    // Destroys the component but leaves its game object to TearDown. From here on m_Texture points
    // at a destroyed object and must not be used.
    DestroyObjectChecked(m_Texture);
    // Clears the native pointer held by the wrapper, so the setter below meets a managed object
    // with nothing behind it.
    ScriptingObjectSetCachedPtr(m_TextureWrapper, nullptr);
    MonoObject* exception = nullptr;
    ColorRGBAf color(1.0f, 1.0f, 1.0f, 1.0f);
    Call(m_TextureWrapper, "set_color", {&color}, &exception);
    // Has to stop the test when it fails, because the next line reads the class of the exception.
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}
} // namespace
