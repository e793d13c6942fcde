#pragma once
// IAnimationStateNetworkProvider: the legacy animation module's exchange of animation states with
// a network peer. The module creates its provider at initialisation and stores it
// (SetAnimationStateNetworkProvider, ModuleInterfaces.h), and frees and clears it at its cleanup;
// only legacy animation reads it.
//
// The operations belong to the legacy animation module, which declares them here when it is
// built; until then the interface only names the service.

class IAnimationStateNetworkProvider
{
protected:
    ~IAnimationStateNetworkProvider() = default;
};
