/*
 * Checks the scripting layer over Mono: arrays, class and field queries, object construction,
 * field objects, unboxing, wrapper fields and GC handles. The tests find managed classes of the
 * test module by name, act through the engine's functions, and in many places read the outcome
 * back through plain mono calls, so that both views have to agree. Null input is covered beside
 * the normal cases, because callers get a neutral answer such as null, zero, false or an empty
 * string for it. The tests share no fixture and build the managed objects they need themselves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// A failed lookup is reported with the class name, but null is still returned and the test goes
// on: the fatal ASSERT macros cannot be used in a function that returns a value.
ScriptingClass* Class(const char* name)
{
    ScriptingClass* klass = GetMonoTestsClass(name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// A missing field gives null without a failure here, so a misspelled field name only shows in the
// check that uses the result.
ScriptingFieldPtr Field(const char* className, const char* fieldName)
{
    return mono_class_get_field_from_name(ToMonoClass(Class(className)), fieldName);
}

// Looks the field up on the object's own runtime class, so one helper serves objects of different
// classes. The object must not be null and the field must be a 32-bit integer, because Mono copies
// as many bytes as the field has into the local.
int IntField(ScriptingObjectPtr object, const char* fieldName)
{
    int value = 0;
    mono_field_get_value(ToMonoObject(object), mono_class_get_field_from_name(mono_object_get_class(ToMonoObject(object)), fieldName),
                         &value);
    return value;
}

ScriptingClass* Corlib(const char* nameSpace, const char* name) { return FromMonoClass(mono_class_from_name(mono_get_corlib(), nameSpace, name)); }
} // namespace

TEST(ScriptingArray, ElementsOfReferencesAndValues)
{
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0);

    ScriptingArrayPtr objects = ScriptingArrayNew(Class("Stone"), 3);
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(ScriptingArrayLength(objects), 3);
    EXPECT_EQ(ScriptingArrayLengthUnchecked(objects), 3);
    ScriptingObjectPtr stone = ScriptingInstantiateObject(Class("Stone"));
    ScriptingArraySetElement(objects, 2, stone);
    EXPECT_EQ(ScriptingArrayGetElement(objects, 2), stone);
    // A new managed array starts zeroed, so a slot that was never written reads as null.
    EXPECT_EQ(ScriptingArrayGetElement(objects, 0), nullptr);
    // The element address comes from the runtime: a 64-bit array has its data behind a larger
    // header than a 32-bit one, so no fixed offset may be assumed.
    EXPECT_EQ(ScriptingArrayElementPtr(objects, 2), mono_array_addr_with_size(objects, sizeof(void*), 2));

    // Value types lie inline in the array. With an element size of 4, element 3 starts 12 bytes
    // into the data, and the typed Mono read below must find the 42 there.
    ScriptingArrayPtr numbers = ScriptingArrayNew(FromMonoClass(mono_get_int32_class()), 4);
    *static_cast<int32_t*>(ScriptingArrayElementAddress(numbers, 3, 4)) = 42;
    EXPECT_EQ(mono_array_get(numbers, int32_t, 3), 42);
    EXPECT_EQ(ScriptingCastToArray(static_cast<ScriptingObjectPtr>(numbers)), numbers);
}

TEST(ScriptingClassQueries, NamesParentsAndKinds)
{
    ScriptingClass* dog = Class("Dog");
    ScriptingClass* animal = Class("Animal");
    EXPECT_STREQ(ScriptingClassGetNameDirect(dog), "Dog");
    EXPECT_STREQ(ScriptingClassGetNamespaceDirect(dog), "OrvelMonoTests");
    // EXPECT_STREQ tells a null pointer from an empty string, so this holds the function to a real
    // empty string for a null class.
    EXPECT_STREQ(ScriptingClassGetNameDirect(nullptr), "");
    // The assembly name comes without a file extension, for the test module and for the core
    // library alike.
    EXPECT_STREQ(ScriptingClassGetAssemblyName(dog), "OrvelMonoTests");
    EXPECT_STREQ(ScriptingClassGetAssemblyName(Corlib("System", "String")), "mscorlib");
    EXPECT_EQ(ScriptingClassGetParent(dog), animal);

    EXPECT_TRUE(ScriptingClassIsSubclassOfDirect(dog, animal));
    // A class counts as a subclass of itself, so callers need no separate equality test.
    EXPECT_TRUE(ScriptingClassIsSubclassOfDirect(dog, dog));
    EXPECT_FALSE(ScriptingClassIsSubclassOfDirect(animal, dog));
    EXPECT_TRUE(ScriptingClassIsSubclassOfDirect(Class("FastWalker"), Class("IWalker"))) << "interfaces count";
    EXPECT_FALSE(ScriptingClassIsSubclassOfDirect(nullptr, animal));

    EXPECT_TRUE(ScriptingClassIsEnum(Class("Shade")));
    EXPECT_FALSE(ScriptingClassIsEnum(dog));
}

TEST(ScriptingClassQueries, Attributes)
{
    ScriptingClass* marker = Class("MarkerAttribute");
    ScriptingClass* marked = Class("Marked");
    EXPECT_TRUE(ScriptingClassHasAttribute(marked, marker));
    EXPECT_FALSE(ScriptingClassHasAttribute(Class("Dog"), marker));
    // Field attributes are looked up per field: two fields of the same marked class give different
    // answers, and the attribute on the class itself does not leak to plainField.
    EXPECT_TRUE(ScriptingFieldHasAttribute(marked, Field("Marked", "markedField"), marker));
    EXPECT_FALSE(ScriptingFieldHasAttribute(marked, Field("Marked", "plainField"), marker));
}

TEST(ScriptingClassQueries, GenericListAndItsItems)
{
    // The constructed list type is taken from a field declared with it, which spares building the
    // generic instance through Mono.
    ScriptingFieldPtr numbersField = Field("Holder", "numbers");
    ScriptingClass* listOfInt = ScriptingFieldGetClass(numbersField);
    EXPECT_TRUE(ScriptingClassIsGenericList(listOfInt));
    EXPECT_FALSE(ScriptingClassIsGenericList(Class("Holder")));
    ScriptingFieldPtr items = GetGenericListItemsField(listOfInt);
    ASSERT_NE(items, nullptr);
    // The item array: an int[] whatever place the class library gives the field.
    ScriptingClass* itemsClass = ScriptingFieldGetClass(items);
    // Rank 1 together with the int32 element class below pins the type down to int[].
    EXPECT_EQ(mono_class_get_rank(ToMonoClass(itemsClass)), 1);
    EXPECT_EQ(mono_class_get_element_class(ToMonoClass(itemsClass)), mono_get_int32_class());
    // A class that is no generic list gives null, so the result has to be checked before use.
    EXPECT_EQ(GetGenericListItemsField(Class("Holder")), nullptr);
}

TEST(ScriptingClassQueries, SystemTypeRoundTripAndFields)
{
    ScriptingClass* dog = Class("Dog");
    ScriptingObjectPtr type = ScriptingClassToSystemType(dog);
    ASSERT_NE(type, nullptr);
    // The class pointer itself must come back from the System.Type object, since classes are
    // compared by address throughout.
    EXPECT_EQ(ScriptingTypeGetClass(type), dog);
    EXPECT_EQ(ScriptingClassToSystemType(nullptr), nullptr);
    EXPECT_EQ(ScriptingTypeGetClass(nullptr), nullptr);

    EXPECT_EQ(ScriptingFieldGetClass(Field("Holder", "child")), Class("Constructed"));
    EXPECT_TRUE(ScriptingFieldIsPublic(mono_field_get_flags(Field("Holder", "child"))));
    EXPECT_FALSE(ScriptingFieldIsPublic(mono_field_get_flags(Field("Holder", "hidden"))));
    // Static public fields are public too: only the access bits count.
    EXPECT_TRUE(ScriptingFieldIsPublic(mono_field_get_flags(Field("Constructed", "constructions"))));

    std::string message;
    // The enum type is written with its namespace, the holding class without it.
    FormatUnsupportedEnumTypeMessage(message, Field("Holder", "shade"));
    EXPECT_EQ(message, "Unsupported enum type 'OrvelMonoTests.Shade' used for field 'shade' in class 'Holder'");
}

TEST(ScriptingObject, InstantiateRunsNoConstructorUntilAsked)
{
    ScriptingObjectPtr object = ScriptingInstantiateObject(Class("Constructed"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(object), Class("Constructed"));
    // Allocation only zeroes the fields. The 7 read further down is set by the constructor, so the
    // two values show whether it has run.
    EXPECT_EQ(IntField(object, "value"), 0);

    // The exception starts as a junk non-null value, so the null check after the call proves that
    // the call resets it. The junk pointer must never be dereferenced.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
    RunDefaultConstructor(object, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(IntField(object, "value"), 7);
    EXPECT_EQ(ScriptingInstantiateObject(nullptr), nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(nullptr), nullptr);
}

TEST(ScriptingObject, DefaultConstructorIsTheClassesOwn)
{
    // The base's parameterless constructor is not looked for: nothing runs, nothing is thrown.
    ScriptingObjectPtr derived = ScriptingInstantiateObject(Class("DerivedWithoutOwnDefault"));
    // Junk again: even when no constructor is found, the out parameter has to be cleared, or a
    // caller would take the old value for a thrown exception.
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
    RunDefaultConstructor(derived, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(IntField(derived, "value"), 0);
}

TEST(ScriptingObject, ThrowingConstructor)
{
    ScriptingObjectPtr object = ScriptingInstantiateObject(Class("ConstructorThrows"));
    ScriptingExceptionPtr exception = nullptr;
    RunDefaultConstructor(object, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(ToMonoObject(exception))), "InvalidOperationException");

    CapturedReports reports;
    // The logged form reports the exception instead of handing it back. Of these two calls only
    // the first may add a report, since a null object is passed over silently, so exactly one is
    // expected.
    RunDefaultConstructorLogged(object);
    RunDefaultConstructorLogged(nullptr);
    ASSERT_EQ(reports.Managed().size(), 1u);
    EXPECT_NE(reports.Managed()[0].message.find("constructor failed"), std::string::npos);
    EXPECT_EQ(reports.Managed()[0].logType, kLogTypeException);
}

TEST(ScriptingObject, FieldObjectsOfBoxedAndRawStorage)
{
    ScriptingObjectPtr holder = ScriptingInstantiateObject(Class("Holder"));
    ScriptingFieldPtr child = Field("Holder", "child");

    // Not stored: a fresh constructed object each time.
    ScriptingObjectPtr first = GetOrCreateFieldObject(child, holder, true, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IntField(first, "value"), 7);
    // The first call left the field null, so a second one has to build another object. The first
    // is still referenced here, so its address cannot have been reused.
    EXPECT_NE(GetOrCreateFieldObject(child, holder, true, false), first);

    // The last argument asks for the new object to be stored in the field. From then on the
    // field's object is returned, even to a call that does not ask for storing.
    ScriptingObjectPtr stored = GetOrCreateFieldObject(child, holder, true, true);
    EXPECT_EQ(GetOrCreateFieldObject(child, holder, true, false), stored);
    MonoObject* inField = nullptr;
    mono_field_get_value(ToMonoObject(holder), child, &inField);
    EXPECT_EQ(inField, stored);

    // A value type's raw storage has no object header in front of its fields.
    ScriptingObjectPtr boxed = ScriptingInstantiateObject(Class("HolderValue"));
    // Mono counts field offsets from the object header, even for value types, while the unboxed
    // pointer already lies behind that header. The third argument, false here, marks the storage
    // as raw so that the header size is taken off the offset. Reading the same field through the
    // boxed object then proves that the store hit the right place.
    void* raw = mono_object_unbox(ToMonoObject(boxed));
    ScriptingFieldPtr valueChild = Field("HolderValue", "child");
    ScriptingObjectPtr fromRaw = GetOrCreateFieldObject(valueChild, raw, false, true);
    EXPECT_EQ(GetOrCreateFieldObject(valueChild, boxed, true, false), fromRaw);
    EXPECT_EQ(IntField(boxed, "before"), 0) << "the store must not land on the field in front";
}

TEST(ScriptingObject, UnboxBoolean)
{
    MonoDomain* domain = mono_domain_get();
    MonoBoolean yes = 1;
    MonoBoolean no = 0;
    // The integer's value is 1, so an unboxing that skipped the class check could read it as true.
    int32_t one = 1;
    EXPECT_TRUE(ScriptingUnboxBoolean(mono_value_box(domain, mono_get_boolean_class(), &yes)));
    EXPECT_FALSE(ScriptingUnboxBoolean(mono_value_box(domain, mono_get_boolean_class(), &no)));
    EXPECT_FALSE(ScriptingUnboxBoolean(mono_value_box(domain, mono_get_int32_class(), &one))) << "only a boxed boolean counts";
    EXPECT_FALSE(ScriptingUnboxBoolean(nullptr));
}

TEST(ScriptingObject, WrapperFieldsByName)
{
    // The engine module has to load before the wrapper is used; without it the test ends here.
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(Class("TestWrapper"));
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), 0);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), nullptr);
    // Only the address of this local matters, as a recognisable pointer to store and read back.
    int native = 0;
    ScriptingObjectSetInstanceID(wrapper, -1234);
    ScriptingObjectSetCachedPtr(wrapper, &native);
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), -1234);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), &native);
    // The managed side sees the same fields.
    EXPECT_EQ(IntField(wrapper, "m_InstanceID"), -1234);
    EXPECT_EQ(ScriptingObjectGetInstanceID(nullptr), 0);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(nullptr), nullptr);
}

TEST(ScriptingGCHandle, PinnedTargetSurvivesACollection)
{
    // The object goes straight into the handle and no local keeps it, so the handle is the
    // reference that has to hold it through the collection.
    ScriptingGCHandle handle = ScriptingGCHandleNewPinned(ScriptingInstantiateObject(Class("Constructed")));
    ASSERT_NE(handle, 0u);
    // Asking for the oldest generation makes this a full collection, not just one of the young
    // objects.
    mono_gc_collect(mono_gc_max_generation());
    ScriptingObjectPtr target = ScriptingGCHandleGetTarget(handle);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(target), Class("Constructed"));
    ScriptingGCHandleFree(handle);
    // Zero stands for no handle: it has no target, and freeing it does nothing.
    EXPECT_EQ(ScriptingGCHandleGetTarget(0), nullptr);
    ScriptingGCHandleFree(0);
}
