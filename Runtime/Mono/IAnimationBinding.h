#pragma once
// The custom animation binding interface (Runtime/Services/IAnimationBinding.h) with the curve's
// binding key it binds by.

#include "Runtime/Mono/GenericBinding.h"
#include "Runtime/Services/IAnimationBinding.h"
