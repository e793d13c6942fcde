using System;

namespace OrvelEngine
{
    // A script class of which a game object may hold one instance only (its subclasses included).
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed partial class DisallowMultipleComponent : Attribute
    {
    }
}
