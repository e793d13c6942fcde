using System;

namespace OrvelEngine
{
    // On a script's OnRenderImage: the effect turns high-dynamic-range input into low-dynamic-range
    // output, so the camera's later effects get LDR images.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed partial class ImageEffectTransformsToLDR : Attribute
    {
    }
}
