// The managed Camera: every entry of the table names an internal call that the engine module
// declares; the settings, matrices, conversions, main camera and copies reach real cameras on game
// objects, and the camera-list calls reach the render manager's lists.
#include "Runtime/Rendering/Bindings/CameraBindings.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Services/ScriptCallModules.h"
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
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"

namespace
{
// Gives null when the engine module cannot be loaded, which lets callers fail a check instead of
// crashing.
MonoClass* CameraClass()
{
    ScriptingImagePtr image = LoadEngineModuleForTests();
    return image != nullptr ? ToMonoClass(GetTestClass(image, "OrvelEngine", "Camera")) : nullptr;
}

// For static methods only, as the invoke passes no self. If the method is not found, the test is
// marked failed and *exception keeps its old value.
MonoObject* InvokeCamera(const char* methodName, int argumentCount, void** arguments, MonoObject** exception)
{
    MonoClass* klass = CameraClass();
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, argumentCount) : nullptr;
    EXPECT_NE(method, nullptr) << methodName;
    if (method == nullptr)
        return nullptr;
    *exception = nullptr;
    // A managed exception ends up in *exception instead of unwinding through the test.
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}

// Formats an exception as its short class name, a colon, a space and the message. An empty message
// leaves "NullReferenceException: " with the trailing space, and a test below compares against
// exactly that.
std::string ExceptionMessage(MonoObject* exception)
{
    MonoClass* klass = mono_object_get_class(exception);
    // The property is looked up on the base exception class, so the same lookup serves every
    // derived exception type.
    MonoProperty* property = mono_class_get_property_from_name(mono_get_exception_class(), "Message");
    MonoObject* inner = nullptr;
    // The getter is managed code and may throw as well; inner catches that so it is not mistaken
    // for the exception being described.
    MonoObject* text = property != nullptr ? mono_property_get_value(property, exception, nullptr, &inner) : nullptr;
    std::string message = text != nullptr ? MonoStringToStdString(reinterpret_cast<MonoString*>(text)) : "";
    return std::string(mono_class_get_name(klass)) + ": " + message;
}

TEST(CameraBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetCameraInternalCalls());
}

TEST(CameraBindingsTest, ScriptsCountAndListTheCamerasAndAShortArrayIsRefused)
{
    // Class registration lasts for the whole process, so it is skipped if an earlier test has
    // already done it. Base classes are registered before the classes derived from them.
    if (Object::ClassIDToClassRecord(Camera::kClassID) == nullptr)
    {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Behaviour::RegisterClassID();
        Camera::RegisterClassID();
        Object::InitializeAllClasses();
    }
    CreateRenderManager();
    AddInternalCallTable(GetCameraInternalCalls().calls, GetCameraInternalCalls().count);
    auto* front = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* back = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // With the greater depth this camera must be listed second. It is added to the manager first,
    // so a list in plain insertion order would fail the checks below.
    back->SetDepth(2.0f);
    // The test program has no class table: the wrappers are bound here.
    MonoObject* frontWrapper = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(FromMonoClass(CameraClass())), front));
    MonoObject* backWrapper = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(FromMonoClass(CameraClass())), back));
    GetRenderManager().AddCamera(*back);
    GetRenderManager().AddCamera(*front);

    MonoObject* exception = nullptr;
    MonoObject* count = InvokeCamera("get_allCamerasCount", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 2);

    // One slot for two cameras, the smallest case that must be refused.
    void* shortArray[] = {mono_array_new(mono_domain_get(), CameraClass(), 1)};
    InvokeCamera("GetAllCameras", 1, shortArray, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ExceptionMessage(exception),
              "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.");

    void* nullArray[] = {nullptr};
    // A null array is told apart from a short one: it raises a null reference exception rather
    // than an argument exception.
    InvokeCamera("GetAllCameras", 1, nullArray, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ExceptionMessage(exception), "NullReferenceException: (null)");

    // A longer array: the cameras first (on-screen ones in depth order), its tail untouched.
    auto* longer = mono_array_new(mono_domain_get(), CameraClass(), 3);
    // A Camera wrapper bound to no native camera marks the third slot; finding it there afterwards
    // shows that the call wrote two elements and no more.
    MonoObject* sentinel = ToMonoObject(ScriptingInstantiateObject(FromMonoClass(CameraClass())));
    // References are stored through Mono's setref so that the garbage collector is told of the
    // write.
    mono_array_setref(longer, 2, sentinel);
    void* longArray[] = {longer};
    MonoObject* filled = InvokeCamera("GetAllCameras", 1, longArray, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(filled, nullptr);
    // The result is the number of cameras written, 2, and not the array's length of 3.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(filled)), 2);
    EXPECT_EQ(mono_array_get(longer, MonoObject*, 0), frontWrapper);
    EXPECT_EQ(mono_array_get(longer, MonoObject*, 1), backWrapper);
    EXPECT_EQ(mono_array_get(longer, MonoObject*, 2), sentinel);
    // Exactly as long as the count: filled completely.
    auto* exact = mono_array_new(mono_domain_get(), CameraClass(), 2);
    // The boundary case: a length equal to the count has to be accepted, so the size test must
    // refuse only lengths below it.
    void* exactArray[] = {exact};
    filled = InvokeCamera("GetAllCameras", 1, exactArray, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(filled)), 2);
    EXPECT_EQ(mono_array_get(exact, MonoObject*, 1), backWrapper);

    // No camera rendered yet: no current camera.
    EXPECT_EQ(InvokeCamera("get_current", 0, nullptr, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);

    // The cameras leave the manager's lists before they are destroyed, so no list is left pointing
    // at a dead object, and the manager itself goes last.
    GetRenderManager().RemoveCamera(*front);
    GetRenderManager().RemoveCamera(*back);
    Object::DestroySingleObject(front);
    Object::DestroySingleObject(back);
    DestroyRenderManager();
}

// Cameras on game objects (each with its Transform), bound to managed wrappers, with the render
// manager and the camera calls; the window is 128 x 128 pixels.
class CameraScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only classes not yet registered are added, since the tests of one program share the
        // registry.
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {Transform::kClassID, &Transform::RegisterClassID}, {Behaviour::kClassID, &Behaviour::RegisterClassID},
                                 {Camera::kClassID, &Camera::RegisterClassID}});
        // The active game object lists (the main camera's search walks them), made once for the
        // program: the class's cleanup would take the message handlers with it.
        if (GetActiveGameObjectLists().m_Tagged == nullptr)
            GameObject::InitializeClass();
        CreateRenderManager();
        // All pixel values expected in these tests follow from this size. For example, the centre
        // of the screen is at (64, 64).
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 128.0f, 128.0f));
        AddInternalCallTable(GetCameraInternalCalls().calls, GetCameraInternalCalls().count);
        ASSERT_NE(CameraClass(), nullptr);
    }
    void TearDown() override
    {
        // The game objects take their cameras with them, and this happens while the render manager
        // still exists.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        DestroyRenderManager();
    }
    // A new active game object with a camera; tagged "MainCamera" when asked.
    Camera* MakeCamera(const char* name, bool mainCameraTag = false)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {Camera::kClassID}, false);
        // The tag is set before activation, so the object already carries it when it becomes
        // active.
        if (mainCameraTag)
            gameObject->SetTag(5);
        gameObject->Activate();
        // TearDown destroys whatever is in this list. A test that destroys an object itself has to
        // take it out first.
        m_GameObjects.push_back(gameObject);
        auto* camera = static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID));
        // The test program has no class table: the wrapper is bound here, and the calls find it.
        BindManagedWrapper(ScriptingInstantiateObject(FromMonoClass(CameraClass())), camera);
        return camera;
    }
    // Gives the wrapper already bound to the object, so results of script calls can be compared
    // with it by pointer.
    static MonoObject* WrapperOf(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }
    // The method of Camera with that many arguments, on self (null: a static one).
    static MonoObject* Call(MonoObject* self, const char* method, std::initializer_list<void*> arguments,
                            MonoObject** exception)
    {
        // The lookup uses only the name and the argument count, so it cannot choose between
        // overloads with equally many parameters.
        MonoMethod* found = mono_class_get_method_from_name(CameraClass(), method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        // Room for four arguments; the copy below does not check, so a call with more needs a
        // larger array.
        void* values[4] = {};
        int i = 0;
        for (void* argument : arguments)
            values[i++] = argument;
        *exception = nullptr;
        // Mono expects a pointer to the value for value types, but the object itself for reference
        // types. That is why callers pass &value for a float and a bare wrapper for a camera.
        return mono_runtime_invoke(found, self, values, exception);
    }
    // For calls that must succeed: an exception fails the test and its text is shown. The result
    // is null for a void method as well as for a null return.
    static MonoObject* CallOk(MonoObject* self, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* exception = nullptr;
        MonoObject* result = Call(self, method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method << ": " << (exception != nullptr ? ExceptionMessage(exception) : "");
        return result;
    }
    // T must have the size and layout of the boxed managed value, because the bytes are read as a
    // T without a type check. A null box fails the test and yields T().
    template <class T>
    static T Unbox(MonoObject* boxed)
    {
        EXPECT_NE(boxed, nullptr);
        return boxed != nullptr ? *static_cast<T*>(mono_object_unbox(boxed)) : T();
    }

    // The objects made by MakeCamera, in creation order, to be destroyed by TearDown.
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(CameraScriptTest, ScriptSettingsReachTheCameraAndTheProjectionFollows)
{
    Camera* camera = MakeCamera("Camera");
    MonoObject* self = WrapperOf(camera);
    // Each row holds the property name without its get_ or set_ prefix, a value to store, and the
    // native getter that must then return it.
    const struct
    {
        const char* property;
        float value;
        float (Camera::*native)() const;
    } floats[] = {
        {"fieldOfView", 40.0f, &Camera::GetFieldOfView}, {"nearClipPlane", 0.5f, &Camera::GetNear},
        {"farClipPlane", 250.0f, &Camera::GetFar},       {"orthographicSize", 3.0f, &Camera::GetOrthographicSize},
        {"aspect", 2.0f, &Camera::GetAspect},
    };
    for (const auto& c : floats)
    {
        // Copied into a local because the rows are const and Mono takes non-const argument
        // pointers.
        float value = c.value;
        CallOk(self, ("set_" + std::string(c.property)).c_str(), {&value});
        // Compared exactly, and on both sides: the script setter must reach the native camera, and
        // the script getter must return the value unchanged.
        EXPECT_EQ((camera->*c.native)(), c.value) << c.property;
        EXPECT_EQ(Unbox<float>(CallOk(self, ("get_" + std::string(c.property)).c_str())), c.value) << c.property;
    }
    // The projection is rebuilt from the new settings: 1 / tan(20 degrees) on y, over the aspect on x.
    Matrix4x4f projection;
    CallOk(self, "INTERNAL_get_projectionMatrix", {&projection});
    // The field of view is 40 degrees, so the half angle is 20 and 1 / tan(20) is about 2.7475.
    // With an aspect of 2, x gets half of that, about 1.3737.
    EXPECT_NEAR(projection.Get(1, 1), 2.7474774f, 1e-4f);
    EXPECT_NEAR(projection.Get(0, 0), 2.7474774f / 2.0f, 1e-4f);
    MonoBoolean orthographic = 1;
    CallOk(self, "set_orthographic", {&orthographic});
    EXPECT_TRUE(camera->GetOrthographic());
    CallOk(self, "INTERNAL_get_projectionMatrix", {&projection});
    // The size was set to 3 above, so the y scale drops from 2.7475 to about 0.3333. This shows
    // that switching the mode alone rebuilds the matrix.
    EXPECT_NEAR(projection.Get(1, 1), 1.0f / 3.0f, 1e-5f) << "orthographic: one over the size";
    EXPECT_EQ(Unbox<MonoBoolean>(CallOk(self, "get_orthographic")), 1);

    int mask = 0x0F, flags = 2;
    CallOk(self, "set_cullingMask", {&mask});
    CallOk(self, "set_clearFlags", {&flags});
    EXPECT_EQ(camera->GetCullingMask(), 0x0Fu);
    EXPECT_EQ(camera->GetClearFlags(), 2u);
    EXPECT_EQ(Unbox<int>(CallOk(self, "get_cullingMask")), 0x0F);
    EXPECT_EQ(Unbox<int>(CallOk(self, "get_clearFlags")), 2);
    // Set natively, so only the script getter is under test here.
    camera->SetEventMask(0x30);
    EXPECT_EQ(Unbox<int>(CallOk(self, "get_eventMask")), 0x30);

    ColorRGBAf background(0.1f, 0.2f, 0.3f, 0.4f), read;
    CallOk(self, "INTERNAL_set_backgroundColor", {&background});
    EXPECT_EQ(camera->GetBackgroundColor(), background);
    CallOk(self, "INTERNAL_get_backgroundColor", {&read});
    EXPECT_EQ(read, background);

    // Explicit matrices come back as given.
    Matrix4x4f view = Matrix4x4f::identity();
    // Row 0, column 3 is the x translation. One unusual element is enough to tell the matrix from
    // the camera's own.
    view.Get(0, 3) = 5.0f;
    CallOk(self, "INTERNAL_set_worldToCameraMatrix", {&view});
    Matrix4x4f viewRead;
    CallOk(self, "INTERNAL_get_worldToCameraMatrix", {&viewRead});
    EXPECT_EQ(viewRead.Get(0, 3), 5.0f);
    Matrix4x4f explicitProjection = Matrix4x4f::identity();
    explicitProjection.Get(2, 2) = -3.0f;
    CallOk(self, "INTERNAL_set_projectionMatrix", {&explicitProjection});
    // Changing the field of view would rebuild a derived projection and so lose the -3 stored
    // above; the explicit one has to survive it.
    float fov = 90.0f;
    CallOk(self, "set_fieldOfView", {&fov});
    CallOk(self, "INTERNAL_get_projectionMatrix", {&projection});
    EXPECT_EQ(projection.Get(2, 2), -3.0f) << "an explicit projection does not follow the settings";

    // Half the window across: the pixel rect and its size.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    Rectf rect;
    CallOk(self, "INTERNAL_get_pixelRect", {&rect});
    // The viewport starts halfway across and is half the window wide: 0.5 * 128 = 64 for both x
    // and width. Its height is the full 128.
    EXPECT_EQ(rect.x, 64.0f);
    EXPECT_EQ(rect.width, 64.0f);
    EXPECT_EQ(Unbox<float>(CallOk(self, "get_pixelWidth")), 64.0f);
    EXPECT_EQ(Unbox<float>(CallOk(self, "get_pixelHeight")), 128.0f);

    // No target texture: null comes back, and null keeps the back buffer.
    CallOk(self, "set_targetTexture", {nullptr});
    EXPECT_EQ(CallOk(self, "get_targetTexture"), nullptr);
    // An instance id of 0 stands for no texture.
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), 0);
}

// Points through a camera at (0, 0, -10) looking along +z: a ray ignores the point's depth, and
// the conversions invert each other.
TEST_F(CameraScriptTest, ConversionsGoThroughTheCameraAndRaysIgnoreDepth)
{
    Camera* camera = MakeCamera("Camera");
    camera->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    MonoObject* self = WrapperOf(camera);
    // Takes the boxed managed ray byte for byte: six floats, the origin first and then the
    // direction.
    struct Ray
    {
        Vector3f origin, direction;
    };
    // The same pixel at depths 0 and 100. If depth had any influence, the two rays would differ.
    const Vector3f nearPoint(100.0f, 30.0f, 0.0f), farPoint(100.0f, 30.0f, 100.0f);
    // Through the public methods, as scripts call them.
    const Ray a = Unbox<Ray>(CallOk(self, "ScreenPointToRay", {const_cast<Vector3f*>(&nearPoint)}));
    const Ray b = Unbox<Ray>(CallOk(self, "ScreenPointToRay", {const_cast<Vector3f*>(&farPoint)}));
    for (int i = 0; i < 3; ++i)
    {
        // Exact equality is meant here, as both rays should come from identical arithmetic.
        EXPECT_EQ(a.origin[i], b.origin[i]);
        EXPECT_EQ(a.direction[i], b.direction[i]);
    }
    // Pixel 100 lies to the right of the centre at 64, so the ray must lean towards +x.
    EXPECT_GT(a.direction.x, 0.0f) << "right of the centre";
    Vector3f centre(0.5f, 0.5f, 5.0f);
    const Ray middle = Unbox<Ray>(CallOk(self, "ViewportPointToRay", {&centre}));
    EXPECT_NEAR(middle.direction.z, 1.0f, 1e-5f);
    // Rays start on the near plane and not at the camera's position, hence the near distance added
    // to -10.
    EXPECT_NEAR(middle.origin.z, -10.0f + camera->GetNear(), 1e-4f);

    Vector3f world(1.0f, 2.0f, 5.0f);
    const Vector3f viewport = Unbox<Vector3f>(CallOk(self, "WorldToViewportPoint", {&world}));
    // The viewport z is the distance along the view direction in world units: 5 - (-10) = 15.
    EXPECT_NEAR(viewport.z, 15.0f, 1e-4f);
    Vector3f back = viewport;
    const Vector3f again = Unbox<Vector3f>(CallOk(self, "ViewportToWorldPoint", {&back}));
    // The tolerance is wider than above because the point has gone through the matrices in both
    // directions.
    EXPECT_NEAR(again.x, 1.0f, 1e-3f);
    EXPECT_NEAR(again.y, 2.0f, 1e-3f);
    EXPECT_NEAR(again.z, 5.0f, 1e-3f);
}

// A camera's frustum planes are those of its projection times its world-to-camera matrix (in
// that order): for a camera at (0, 0, -10) looking along +z the near plane faces forward from
// z = -10 + near.
TEST_F(CameraScriptTest, TheFrustumPlanesOfACameraAreThoseOfItsWorldToClipMatrix)
{
    // The fixture adds only the camera calls, and the plane extraction belongs to the graphics
    // table.
    AddInternalCallTable(GetGraphicsInternalCalls().calls, GetGraphicsInternalCalls().count);
    Camera* camera = MakeCamera("Camera");
    camera->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    MonoClass* geometry = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "GeometryUtility"));
    ASSERT_NE(geometry, nullptr);
    // The overload that takes a camera (the other takes a matrix).
    MonoMethod* extract = nullptr;
    // Both overloads take one parameter, so a lookup by name and count cannot tell them apart. The
    // methods are walked instead, and the type of the first parameter decides.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(geometry, &iterator))
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        void* parameters = nullptr;
        // The parameter type is fetched only for methods with exactly one parameter. Others leave
        // first null, which the condition below tests before using it.
        MonoType* first = mono_signature_get_param_count(signature) == 1 ? mono_signature_get_params(signature, &parameters) : nullptr;
        if (std::string(mono_method_get_name(method)) == "ExtractPlanes" && first != nullptr && mono_class_from_mono_type(first) == CameraClass())
            extract = method;
    }
    ASSERT_NE(extract, nullptr);
    void* arguments[] = {WrapperOf(camera)};
    MonoObject* exception = nullptr;
    auto* planes = reinterpret_cast<MonoArray*>(mono_runtime_invoke(extract, nullptr, arguments, &exception));
    // The streamed message is evaluated only when the assertion fails, so ExceptionMessage is not
    // called with a null exception.
    ASSERT_EQ(exception, nullptr) << ExceptionMessage(exception);
    ASSERT_EQ(mono_array_length(planes), static_cast<uintptr_t>(kFrustumPlaneCount));
    Plane expected[kFrustumPlaneCount];
    // The expected planes come from the native matrix directly, so a script side that multiplied
    // the two matrices in the wrong order would give different planes.
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), expected);
    const auto* got = reinterpret_cast<const Plane*>(mono_array_addr_with_size(planes, sizeof(Plane), 0));
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(got[i].normal[axis], expected[i].normal[axis], 1e-5f) << i;
        EXPECT_NEAR(got[i].distance, expected[i].distance, 1e-4f) << i;
    }
    EXPECT_NEAR(got[kFrustumPlaneNear].normal.z, 1.0f, 1e-5f);
    // Points on a plane satisfy normal · p + distance = 0. The near plane lies at z = -10 + near
    // with normal +z, which makes the distance 10 - near.
    EXPECT_NEAR(got[kFrustumPlaneNear].distance, 10.0f - camera->GetNear(), 1e-3f);
}

TEST_F(CameraScriptTest, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera)
{
    MakeCamera("Untagged");
    EXPECT_EQ(CallOk(nullptr, "get_main"), nullptr) << "no tagged camera";
    // Created before the other tagged cameras, so it would win if the search ignored the enabled
    // state.
    Camera* disabled = MakeCamera("Disabled", true);
    disabled->SetEnabled(false);
    Camera* first = MakeCamera("First", true);
    MakeCamera("Second", true);
    // Covers two rules at once: the disabled camera is passed over, and of the two enabled ones
    // the earlier wins.
    EXPECT_EQ(CallOk(nullptr, "get_main"), WrapperOf(first));
    // Enabling it again gives back its earlier place, so disabling must not have moved it behind
    // the others.
    disabled->SetEnabled(true);
    EXPECT_EQ(CallOk(nullptr, "get_main"), WrapperOf(disabled)) << "enabled again, it comes first in the list";
}

// A null camera to copy from is reported and changes nothing, before self is looked at; a live one
// gives its settings, place and layer.
TEST_F(CameraScriptTest, CopyFromTakesTheOtherCameraAndRefusesNone)
{
    Camera* target = MakeCamera("Target");
    Camera* source = MakeCamera("Source");
    // Differs from the 60 degrees the target starts with, so a copy can be told from no copy.
    source->SetFieldOfView(33.0f);
    source->GetGameObjectPtr()->SetLayer(4);
    source->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    MonoObject* self = WrapperOf(target);
    {
        CapturedReports reports;
        CallOk(self, "CopyFrom", {nullptr});
        EXPECT_TRUE(reports.Contains("Camera to copy from must not be null")) << reports.Text();
    }
    // Still the starting value: the refused call copied nothing.
    EXPECT_EQ(target->GetFieldOfView(), 60.0f);
    CallOk(self, "CopyFrom", {WrapperOf(source)});
    EXPECT_EQ(target->GetFieldOfView(), 33.0f);
    // The layer and position belong to the source's game object, so the copy has to reach beyond
    // the camera component itself.
    EXPECT_EQ(target->GetGameObjectPtr()->GetLayer(), 4);
    EXPECT_EQ(target->GetGameObjectPtr()->GetTransformPtr()->GetPosition().y, 2.0f);

    // A destroyed self raises without message, for a getter as for CopyFrom with a live other.
    GameObject* gameObject = target->GetGameObjectPtr();
    // Taken off the list first, or TearDown would destroy the same object a second time.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    DestroyObjectChecked(gameObject);
    ScriptingObjectSetCachedPtr(self, nullptr); // as the scripting bridge does at destruction
    MonoObject* exception = nullptr;
    Call(self, "get_fieldOfView", {}, &exception);
    ASSERT_NE(exception, nullptr);
    // The text after the colon is empty, unlike the "(null)" raised for a missing array argument.
    EXPECT_EQ(ExceptionMessage(exception), "NullReferenceException: ");
    Call(self, "CopyFrom", {WrapperOf(source)}, &exception);
    ASSERT_NE(exception, nullptr);
    {
        CapturedReports reports;
        // Call resets exception to null before it invokes, so the one left by the previous call
        // cannot affect this check.
        Call(self, "CopyFrom", {nullptr}, &exception);
        EXPECT_EQ(exception, nullptr) << "the other camera is tested first";
        EXPECT_TRUE(reports.Contains("Camera to copy from must not be null"));
    }
}

// Two empty effects that serve only as distinct addresses; the test compares the pointers and
// never renders.
void ScriptEffect(Object*, Object*, Object*) {}
void OtherScriptEffect(Object*, Object*, Object*) {}

// The hooks link the script behaviours to the render manager's list, and the script runtime's
// "OnRenderImage" effects reach a real camera's image filters (the after-opaque ones to their own
// list) and leave them again.
TEST(CameraBindingsTest, TheHooksLinkScriptBehavioursToTheRenderManagersListAndTheCamerasImageFilters)
{
    // This test does without the fixture, so it makes sure by itself that the classes are
    // registered.
    if (Object::ClassIDToClassRecord(Camera::kClassID) == nullptr)
    {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Behaviour::RegisterClassID();
        Camera::RegisterClassID();
        Object::InitializeAllClasses();
    }
    CreateRenderManager();
    RegisterCameraScriptHooks();
    ASSERT_NE(GetMonoBehaviourHooks().getRenderObjectBehaviourList, nullptr);
    // The hook must return the manager's own list and not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(GetMonoBehaviourHooks().getRenderObjectBehaviourList(), &GetRenderManager().GetOnRenderObjectBehaviours());

    IScriptCameraModule* module = GetScriptCameraModule();
    ASSERT_NE(module, nullptr);
    auto* camera = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Held by reference, so the insertions and erasures below show through it without fetching it
    // again.
    const ImageFilters& filters = GetRenderLoopImageFilters(camera->GetRenderLoop());
    ScriptImageEffect effect;
    effect.behaviour = camera; // any object stands for the behaviour
    effect.callback = &ScriptEffect;
    ScriptImageEffect opaque = effect;
    opaque.callback = &OtherScriptEffect;
    // This flag alone decides which of the two lists the filter joins; both effects share the same
    // behaviour and camera.
    opaque.afterOpaque = 1;
    opaque.transformsToLDR = 1;
    module->InsertImageFilter(*camera, effect);
    module->InsertImageFilter(*camera, opaque);
    ASSERT_EQ(filters.GetEndFilters().size(), 1u);
    EXPECT_EQ(filters.GetEndFilters()[0].function, &ScriptEffect);
    ASSERT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].function, &OtherScriptEffect);
    EXPECT_EQ(filters.GetAfterOpaqueFilters()[0].transformsToLDR, 1);
    // Both effects name the same behaviour, so the callback has to be part of the match. Erasing
    // by behaviour alone would empty the after-opaque list too.
    module->EraseImageFilter(*camera, camera, &ScriptEffect);
    EXPECT_TRUE(filters.GetEndFilters().empty());
    EXPECT_EQ(filters.GetAfterOpaqueFilters().size(), 1u) << "only the erased callback leaves";
    Object::DestroySingleObject(camera);

    // Taken back before the render manager is destroyed, so that no hook can reach for its list
    // afterwards. Both the hook and the module must read as null again.
    UnregisterCameraScriptHooks();
    EXPECT_EQ(GetMonoBehaviourHooks().getRenderObjectBehaviourList, nullptr);
    EXPECT_EQ(GetScriptCameraModule(), nullptr);
    DestroyRenderManager();
}
} // namespace
