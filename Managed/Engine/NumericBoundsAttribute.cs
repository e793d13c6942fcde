using System;

namespace OrvelEngine
{
    // Bounds of a numeric script field, for the native side: a first field left at zero, then the
    // lower and the upper bound.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class NumericBoundsAttribute : Attribute
    {
        internal int order;
        public readonly float min;
        public readonly float max;

        public NumericBoundsAttribute(float min, float max)
        {
            this.min = min;
            this.max = max;
        }
    }
}
