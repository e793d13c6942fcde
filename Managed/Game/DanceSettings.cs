using System.Collections.Generic;
using OrvelEngine;

namespace DanceFloor
{
    // The show's settings, stored with the level: plain values, arrays, a list, references to the
    // level's objects and the style of the show's headline. Start reports them to the log as the
    // script sees them after loading.
    public class DanceSettings : MonoBehaviour
    {
        public string title;
        public int dancerCount;
        public float tempo;
        public bool lightsOn;
        public Vector3 spotlight;
        public int[] formation;
        public string[] moves;
        public List<float> beats;
        public GameObject stage;
        public Transform[] marks;
        public GUIStyle style;

        void Start()
        {
            Debug.Log("DanceSettings: " + Describe());
            Debug.Log("DanceSettings: headline " + DescribeHeadline());
        }

        // The headline style as the show's GUI would lay it out: its fields, its normal state, its
        // padding and the line height of its font (the built-in one when it has none).
        public string DescribeHeadline()
        {
            if (style == null)
                return "style=null";
            GUIStyleState normal = style.normal;
            RectOffset padding = style.padding;
            Font font = style.font;
            return "\"" + style.name + "\" size=" + style.fontSize + " wordWrap=" + style.wordWrap + " stretchWidth=" + style.stretchWidth +
                   " fixed=" + style.fixedWidth + "x" + style.fixedHeight + " normal=" + normal.textColor.r + "/" + normal.textColor.g + "/" +
                   normal.textColor.b + "/" + normal.textColor.a + " padding=" + padding.horizontal + "x" + padding.vertical +
                   " font=" + (font == null ? "built-in" : font.name) + " lineHeight=" + style.lineHeight.ToString("0.##");
        }

        static string Join<T>(IList<T> items, System.Func<T, string> format)
        {
            if (items == null)
                return "null";
            var parts = new List<string>();
            foreach (T item in items)
                parts.Add(format(item));
            return "[" + string.Join(",", parts.ToArray()) + "]";
        }

        string DescribeMark(Transform mark)
        {
            if (mark == null)
                return "null";
            return mark == GetComponent<Transform>() ? "own Transform" : "Transform";
        }

        public string Describe()
        {
            string stageText = stage == null ? "null"
                : stage.GetComponent<MessageLogger>() != null ? "GameObject with MessageLogger" : "GameObject";
            return "title=\"" + title + "\" dancerCount=" + dancerCount + " tempo=" + tempo.ToString("R") +
                   " lightsOn=" + lightsOn + " spotlight=" + spotlight.x + "/" + spotlight.y + "/" + spotlight.z +
                   " formation=" + Join(formation, i => i.ToString()) + " moves=" + Join(moves, s => s) +
                   " beats=" + Join(beats, b => b.ToString("R")) + " stage=" + stageText +
                   " marks=" + Join(marks, DescribeMark) +
                   " style=" + (style == null ? "null" : style.name + "/" + style.fontSize);
        }
    }
}
