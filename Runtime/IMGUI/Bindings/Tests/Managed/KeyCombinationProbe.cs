using System;
using OrvelEngine;

namespace OrvelGUITests
{
    // Shortcut texts, event equality and the current event as GUI code uses them.
    public static class KeyCombinationProbe
    {
        // "type modifiers keyCode character".
        public static string Parse(string text)
        {
            Event e = Event.ParseKeyCombination(text);
            return (int)e.type + " " + e.modifiers + " " + e.keyCode + " " + (int)e.character;
        }

        public static string Hashes()
        {
            Event a = Event.ParseKeyCombination("^a"), b = Event.ParseKeyCombination("^A");
            Event plain = Event.ParseKeyCombination("a"), shift = Event.ParseKeyCombination("#^a");
            Event repaint1 = new Event(), repaint2 = new Event();
            repaint1.type = EventType.Repaint;
            repaint2.type = EventType.Repaint;
            Event m1 = new Event(), m2 = new Event(), m3 = new Event();
            foreach (Event m in new[] { m1, m2, m3 })
                m.type = EventType.MouseDown;
            m1.mousePosition = new Vector2(10, 20);
            m2.mousePosition = new Vector2(10, 20.000001f);
            m3.mousePosition = new Vector2(10, 21);
            return a.GetHashCode() + " " + a.Equals(b) + " " + (a.GetHashCode() == b.GetHashCode()) + " " + a.Equals(plain) + " " +
                   a.Equals(shift) + " " + repaint1.Equals(repaint2) + " " + repaint1.Equals(repaint1) + " " + a.Equals(null) + " " +
                   m1.Equals(m2) + " " + m1.Equals(m3) + " " + (m1.GetHashCode() == (new Vector2(10, 20).GetHashCode() * 37));
        }

        public static string Texts()
        {
            Event key = Event.ParseKeyCombination("b"), bare = Event.ParseKeyCombination("^b"), mouse = new Event(), command = new Event(),
                  other = new Event();
            mouse.type = EventType.MouseUp;
            command.type = EventType.ExecuteCommand;
            command.commandName = "Copy";
            other.type = EventType.Layout;
            return key + "|" + bare + "|" + (mouse.ToString().Length > 0) + "|" + command + "|" + other;
        }

        // Each flag property sets and clears only its bit.
        public static string Flags()
        {
            Event e = new Event();
            e.keypadKey = true;
            string text = e.modifiers + " " + e.keypadKey;
            e.modifiers = 0x13;
            e.keypadKey = false;
            text += " " + e.modifiers;
            e.shiftDown = false;
            e.capsLockOn = true;
            e.commandDown = true;
            e.altDown = true;
            e.controlDown = true;
            text += " " + e.modifiers + " " + e.controlDown + e.shiftDown + e.functionKey;
            e.modifiers = 0x40;
            text += " " + e.functionKey;
            e.mouseRay = new Ray(Vector3.Zero, new Vector3(1, 0, 0));
            Ray r = e.mouseRay;
            return text + " " + r.origin.y + " " + r.direction.y;
        }

        public static Event MakeMasterCurrent()
        {
            Text.Call(typeof(Event), "Internal_MakeMasterEventCurrent", null);
            return Event.current;
        }

        public static Event SetCurrent()
        {
            Event e = new Event();
            Event.current = e;
            return Event.current == e ? e : null;
        }

        public static Event ResetCurrent()
        {
            Event.current = null;
            return Event.current;
        }
    }
}
