using System;

namespace OrvelEngine
{
    // A name with an order for the native side (menus list their entries by it).
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = false)]
    public sealed class NameAndOrderAttribute : Attribute
    {
        internal string name;
        internal int order;

        public NameAndOrderAttribute(string name)
        {
            this.name = name;
            order = 0;
        }

        public NameAndOrderAttribute(string name, int order)
        {
            this.name = name;
            this.order = order;
        }
    }
}
