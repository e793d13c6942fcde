using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // Shortcut texts: modifier prefixes ("#" shift, "^" control, "&" alt, "%" command) followed by a
    // key name of the table below, a single character, or the name of a KeyCodeValue member.
    public sealed partial class Event
    {
        static Dictionary<string, int> s_KeyNameTable;

        // The table's names; a name's index is its entry number (synonyms share an effect).
        static readonly string[] s_KeyNames = {
            "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]",
            "[.]", "[/]", "[-]", "[+]", "[=]", "[equals]", "[enter]",
            "up", "down", "left", "right", "insert", "home", "end", "pgdown", "page up", "pgup", "page down",
            "backspace", "delete", "tab",
            "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
            "[esc]", "return", "space"
        };

        static Dictionary<string, int> KeyNameTable
        {
            get
            {
                if (s_KeyNameTable == null)
                {
                    Dictionary<string, int> table = new Dictionary<string, int>(49);
                    for (int i = 0; i < s_KeyNames.Length; ++i)
                        table.Add(s_KeyNames[i], i);
                    s_KeyNameTable = table;
                }
                return s_KeyNameTable;
            }
        }

        // A key-down event for the text; an empty or null text gives a bare key-down event, and a
        // key name that matches nothing is reported and leaves the key code 0.
        public static Event ParseKeyCombination(string key)
        {
            Event evt = new Event();
            evt.type = EventType.KeyDown;
            if (key == null || key == "")
                return evt;
            int start = 0;
            for (; start < key.Length; ++start)
            {
                int bit = PrefixBit(key[start]);
                if (bit == 0)
                    break;
                evt.modifiers = evt.modifiers | bit;
            }
            string name = key.Substring(start).ToLower();
            int entry;
            if (KeyNameTable.TryGetValue(name, out entry) && entry < 49)
            {
                ApplyKeyEntry(evt, entry);
                return evt;
            }
            if (name.Length == 1)
            {
                evt.character = name[0];
                evt.keyCode = evt.character;
                if (evt.modifiers != 0)
                    evt.character = '\0';
                return evt;
            }
            try
            {
                evt.keyCode = (int)ParseKeyCodeName(name);
            }
            catch (ArgumentException)
            {
                Debug.LogError(String.Format("Unable to find key name that matches '{0}'", name));
            }
            return evt;
        }

        static int PrefixBit(char c)
        {
            switch (c)
            {
                case '#': return (int)EventModifierFlags.Shift;
                case '^': return (int)EventModifierFlags.Control;
                case '&': return (int)EventModifierFlags.Alt;
                case '%': return (int)EventModifierFlags.Command;
                default: return 0;
            }
        }

        // A member's name, ignoring case. Only names count: the runtime's enum parser would also take
        // numbers and comma lists, which would yield codes no key has.
        static KeyCodeValue ParseKeyCodeName(string name)
        {
            foreach (string member in Enum.GetNames(typeof(KeyCodeValue)))
            {
                if (String.Equals(member, name, StringComparison.OrdinalIgnoreCase))
                    return (KeyCodeValue)Enum.Parse(typeof(KeyCodeValue), member);
            }
            throw new ArgumentException("No key code is named '" + name + "'");
        }

        static void ApplyKeyEntry(Event evt, int entry)
        {
            const int function = (int)EventModifierFlags.FunctionKey;
            if (entry <= 9)
            {
                evt.character = (char)('0' + entry);
                evt.keyCode = 256 + entry;
                return;
            }
            if (entry >= 31 && entry <= 45)
            {
                evt.keyCode = 282 + (entry - 31);
                evt.modifiers = evt.modifiers | function;
                return;
            }
            switch (entry)
            {
                case 10: evt.character = '.'; evt.keyCode = 266; break;
                case 11: evt.character = '/'; evt.keyCode = 267; break;
                case 12: evt.character = '-'; evt.keyCode = 269; break;
                case 13: evt.character = '+'; evt.keyCode = 270; break;
                case 14:
                case 15: evt.character = '='; evt.keyCode = 272; break;
                case 16: evt.character = '\n'; evt.keyCode = 271; break;
                case 30: evt.keyCode = 9; break;
                case 46: evt.keyCode = 27; break;
                case 47:
                    evt.character = '\n';
                    evt.keyCode = 13;
                    evt.modifiers = evt.modifiers & ~function;
                    break;
                case 48:
                    evt.keyCode = 32;
                    evt.character = ' ';
                    evt.modifiers = evt.modifiers & ~function;
                    break;
                default:
                    evt.keyCode = FunctionEntryCode(entry);
                    evt.modifiers = evt.modifiers | function;
                    break;
            }
        }

        // Entries 17 to 29: the arrow, editing and paging keys and the two deleting keys.
        static int FunctionEntryCode(int entry)
        {
            switch (entry)
            {
                case 17: return 273;
                case 18: return 274;
                case 19: return 276;
                case 20: return 275;
                case 21: return 277;
                case 22: return 278;
                case 23: return 279;
                case 24: return 281;
                case 25:
                case 26: return 280;
                case 27: return 281;
                case 28: return 8;
                default: return 127;
            }
        }
    }
}
