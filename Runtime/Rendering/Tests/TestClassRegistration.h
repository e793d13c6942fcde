#pragma once
// The rendering tests register the engine classes they need on first use, since
// the test program registers no class list of its own.

#include <initializer_list>
#include <utility>

#include "Runtime/Objects/BaseObject.h"

// Registers each class that is not registered yet (id, register callback) and,
// when it registered one (or always, with alwaysInitialize), initialises all
// classes. Answers whether it registered any.
inline bool RegisterMissingTestClasses(
    std::initializer_list<std::pair<int, ClassCallback>> classes,
    bool alwaysInitialize = false) {
  bool added = false;
  for (const auto &[classID, registerClass] : classes) {
    if (Object::ClassIDToClassRecord(classID) == nullptr) {
      RegisterClassCallbacks(classID, registerClass, nullptr, nullptr, nullptr);
      added = true;
    }
  }
  if (added || alwaysInitialize)
    Object::InitializeAllClasses();
  return added;
}
