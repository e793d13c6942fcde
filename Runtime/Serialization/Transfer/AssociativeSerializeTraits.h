#pragma once
// The serialize traits of the ordered associative containers (std::map, std::multimap, std::set),
// apart from SerializeTraits.h so that only the sources whose stored fields hold one pull in <map>
// and <set>. A stored map or set is a count, then each element in the container's order, each
// named "data"; a map's element is its key-value pair ("first", then "second").

#include <map>
#include <set>
#include <utility>

#include "Runtime/Serialization/Transfer/SerializeTraits.h"

namespace SerializeTypeNames
{
inline constexpr const char* kSet = "set";
inline constexpr const char* kMap = "map";
} // namespace SerializeTypeNames

template <class Container, class Element, const char* const* TypeName>
struct AssociativeSerializeTraits
{
    using value_type = Element;
    static const char* GetTypeString() { return *TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.template TransferSTLStyleMap<Container, Element>(data, 0u);
    }
};

template <class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>>
    : AssociativeSerializeTraits<std::map<K, V, C, A>, std::pair<K, V>, &SerializeTypeNames::kMap>
{
};
template <class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>>
    : AssociativeSerializeTraits<std::multimap<K, V, C, A>, std::pair<K, V>, &SerializeTypeNames::kMap>
{
};
template <class T, class C, class A>
struct SerializeTraits<std::set<T, C, A>> : AssociativeSerializeTraits<std::set<T, C, A>, T, &SerializeTypeNames::kSet>
{
};
