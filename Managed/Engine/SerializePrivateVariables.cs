using System;

namespace OrvelEngine
{
    // Marks a class whose private fields are all stored with the script's data.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class SerializePrivateVariables : Attribute
    {
    }
}
