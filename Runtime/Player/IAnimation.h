#pragma once
// IAnimation: what skinning asks of the animator module (the skeleton pose of an animator and its
// bone matrices). The animator module registers its implementation at start-up
// (SetTarvokAnimation, ModuleInterfaces.h); while none is registered, GetTarvokAnimation answers
// null and skinned renderers use their own bone transforms.
//
// The operations belong to the animator module, which declares them here when it is built; until
// then the interface only names the service.

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

protected:
    ~IAnimation() = default;
};
