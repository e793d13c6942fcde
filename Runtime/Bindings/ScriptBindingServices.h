#pragma once
// Services the script API bindings of every subsystem share: the hash of the names scripts pass
// for the animator's parameters and states; the records the animator's state queries fill
// for scripts are the animator's own (Runtime/Animator/Animator.h), zeroed by the bindings before
// each query.

#include <cstdint>
#include <string_view>

// The CRC-32 of the name's bytes (the engine's one CRC-32, that of the serialization layer): the
// parameter and state ids of the animator.
uint32_t StringToHash(std::string_view name);
