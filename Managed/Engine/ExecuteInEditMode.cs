using System;

namespace OrvelEngine
{
    // A script that also runs while the scene is edited.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class ExecuteInEditMode : Attribute
    {
    }
}
