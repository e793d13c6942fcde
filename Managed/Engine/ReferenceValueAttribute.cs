using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // An attribute that carries one value; two are equal when their values are (both null, or the
    // value's own Equals).
    [AttributeUsage(AttributeTargets.All, AllowMultiple = true)]
    public sealed class ReferenceValueAttribute : Attribute
    {
        readonly object m_Value;

        public ReferenceValueAttribute(object value)
        {
            m_Value = value;
        }

        public object value { get { return m_Value; } }

        public override bool Equals(object other)
        {
            ReferenceValueAttribute attribute = other as ReferenceValueAttribute;
            if (attribute == null)
                return false;
            if (m_Value == null)
                return attribute.m_Value == null;
            return m_Value.Equals(attribute.m_Value);
        }

        public override int GetHashCode()
        {
            return m_Value != null ? m_Value.GetHashCode() : RuntimeHelpers.GetHashCode(this);
        }
    }
}
