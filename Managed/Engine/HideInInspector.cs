using System;

namespace OrvelEngine
{
    // Marks a stored field that editing tools do not show.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class HideInInspector : Attribute
    {
    }
}
