using System;
using System.Globalization;

namespace OrvelEngine
{
    // Events compare as shortcuts do: a key event by its key code and modifiers, a mouse event by
    // where it happened and its modifiers; events of any other type are never equal.
    public sealed partial class Event
    {
        public override int GetHashCode()
        {
            int hash = 1;
            if (isKey)
                hash = (ushort)keyCode;
            if (isMouse)
                hash = mousePosition.GetHashCode();
            return hash * 37 | modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || modifiers != other.modifiers)
                return false;
            if (isKey)
                return keyCode == other.keyCode && modifiers == other.modifiers;
            if (isMouse)
                return mousePosition == other.mousePosition;
            return false;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (character == '\0')
                    return String.Format(CultureInfo.InvariantCulture, "Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}", type,
                                         modifiers, keyCode);
                string joined = String.Concat("Event:", type, "   Character:", (int)character, "   Modifiers:", modifiers,
                                              "   KeyCode:", keyCode);
                return String.Format(CultureInfo.InvariantCulture, joined, new object[0]);
            }
            if (isMouse)
                return String.Format(CultureInfo.InvariantCulture, "Event: {0}   Position: {1} Modifiers: {2}", type, mousePosition, modifiers);
            EventType kind = type;
            if (kind == EventType.ValidateCommand || kind == EventType.ExecuteCommand)
                return String.Format(CultureInfo.InvariantCulture, "Event: {0}  \"{1}\"", kind, commandName);
            return kind.ToString();
        }
    }
}
