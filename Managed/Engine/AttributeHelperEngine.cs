using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // Attribute queries the engine makes about script classes.
    static partial class AttributeHelperEngine
    {
        // The base-most class between the class and MonoBehaviour that carries
        // DisallowMultipleComponent, or null.
        public static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            while (type != null && type != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    found = type;
                type = type.BaseType;
            }
            return found;
        }

        // The component types that the class and its bases require, or null when none. A script
        // straight below MonoBehaviour with one RequireComponent gets that attribute's three slots
        // as they are (nulls included); deeper hierarchies or several attributes give the non-null
        // types, the class's own before its bases', duplicates kept.
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                Type baseType = klass.BaseType;
                foreach (RequireComponent attribute in attributes)
                {
                    if (required == null && attributes.Length == 1 && baseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
                klass = baseType;
            }
            return required != null ? required.ToArray() : null;
        }

        // Whether the class or one of its bases runs in edit mode.
        public static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(klass, typeof(ExecuteInEditMode), false))
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }
    }
}
