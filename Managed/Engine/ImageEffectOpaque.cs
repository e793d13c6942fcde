using System;

namespace OrvelEngine
{
    // On a script's OnRenderImage: the camera runs the effect after the opaque geometry, before the
    // transparent geometry is drawn.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed partial class ImageEffectOpaque : Attribute
    {
    }
}
