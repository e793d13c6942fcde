using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // The four textures of a panel's debug window: the bars of a channel's level, previous level and
    // change, and the centre mark.
    [Serializable]
    public class MeterTextures
    {
        public Texture levelBar;
        public Texture previousBar;
        public Texture changeBar;
        public Texture centreMark;

        public Texture Bar(int output)
        {
            switch (output)
            {
            case 1: return levelBar;
            case 2: return previousBar;
            case 3: return changeBar;
            default: return centreMark;
            }
        }
    }

    // The base of every analyser: it groups the channels on its own game object and below, and can
    // show them in a small debug window of level bars (one row a channel: its name, then its three
    // outputs as bars around a centre mark, a bar of barLimit pixels at the channels' full scale).
    public class AnalyserPanel : MonoBehaviour
    {
        public MeterTextures meterTextures;
        public Rect windowRect = new Rect(8f, 128f, 120f, 50f);
        // Run-time state, never stored with the scene.
        [NonSerialized] public int windowId;
        public bool showWindow;
        [NonSerialized] public int counter;

        static int nextWindowId = 3000;
        public static float barLimit = 90f;

        const string LabelSuffix = ":";
        const string PositionKeyPrefix = "AnalyserWindow.";
        const float WindowWidth = 200f;
        const float TitleHeight = 20f;
        const float LabelHeight = 18f;
        const float BarHeight = 4f;
        const float RowSpace = 8f;

        // The next identifier a panel takes when it wakes (tests).
        public static int NextWindowId { get { return nextWindowId; } }

        public virtual void SavePosition()
        {
            PlayerPrefs.SetFloat(PositionKeyPrefix + gameObject.name + ".x", windowRect.x);
            PlayerPrefs.SetFloat(PositionKeyPrefix + gameObject.name + ".y", windowRect.y);
        }

        public virtual void OnGUI()
        {
            if (!showWindow)
                return;
            // One row a channel: its label, then its three bars; the window grows to hold them.
            AnalyserChannel[] channels = Channels();
            windowRect.width = WindowWidth;
            windowRect.height = TitleHeight + channels.Length * (LabelHeight + 3f * BarHeight + RowSpace);
            windowRect = GUI.Window(windowId, windowRect, DrawWindow, gameObject.name);
        }

        public virtual void DrawWindow(int id)
        {
            AnalyserChannel[] channels = Channels();
            float y = TitleHeight;
            for (int i = 0; i < channels.Length; ++i)
            {
                AnalyserChannel channel = channels[i];
                GUI.Label(new Rect(4f, y, WindowWidth - 8f, LabelHeight), channel.channelName + LabelSuffix);
                y += LabelHeight;
                float x0 = 4f + barLimit;
                float top = y;
                for (int output = 1; output <= 3; ++output)
                {
                    float length = BarLength(channel.Output(output));
                    Rect bar = length >= 0f ? new Rect(x0, y, length, BarHeight) : new Rect(x0 + length, y, -length, BarHeight);
                    DrawBar(bar, meterTextures != null ? meterTextures.Bar(output) : null);
                    y += BarHeight;
                }
                GUI.color = Color.White;
                DrawBar(new Rect(x0, top, 1f, 3f * BarHeight), meterTextures != null ? meterTextures.centreMark : null);
                y += RowSpace;
            }
            GUI.DragWindow(new Rect(0f, 0f, WindowWidth, TitleHeight));
        }

        // The bar of one output: 180 pixels for the channels' full scale, within ±barLimit.
        public static float BarLength(float output)
        {
            return Mathf.Clamp(2f * barLimit * output / AnalyserChannel.fullScale, -barLimit, barLimit);
        }

        static void DrawBar(Rect bar, Texture texture)
        {
            if (texture != null && bar.width > 0f)
                GUI.DrawImage(bar, texture);
        }

        public virtual void Awake()
        {
            windowRect.width = WindowWidth;
            windowId = nextWindowId;
            nextWindowId += 1;
        }

        // The window's position is kept when the panel goes.
        public virtual void OnDisable() { SavePosition(); }

        public static AnalyserPanel FindFirstPanel()
        {
            Object[] panels = Object.FindObjectsOfType(typeof(AnalyserPanel));
            return panels != null && panels.Length > 0 ? (AnalyserPanel)panels[0] : null;
        }

        public AnalyserChannel[] Channels() { return gameObject.GetComponentsInSubtree<AnalyserChannel>(); }

        public AnalyserChannel FirstChannel()
        {
            AnalyserChannel[] channels = Channels();
            return channels != null && channels.Length > 0 ? channels[0] : null;
        }

        // The channel of that name on this object or below, null when none has it.
        public AnalyserChannel FindChannel(string name)
        {
            AnalyserChannel[] channels = Channels();
            if (channels != null)
                for (int i = 0; i < channels.Length; ++i)
                    if (channels[i].channelName == name)
                        return channels[i];
            return null;
        }

        public int IncrementCounter() { return ++counter; }
        public void ResetCounter() { counter = 0; }
        public int GetCounter() { return counter; }
    }
}
