using System;

namespace OrvelEngine
{
    // Marks a private field that the engine stores with the script's data.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed partial class SerializeField : Attribute
    {
    }
}
