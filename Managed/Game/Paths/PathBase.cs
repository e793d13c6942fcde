using System;
using OrvelEngine;

namespace DanceFloor
{
    // How a path turns time into progress: once (0), eased in (1), eased out (2), eased both ways
    // (3), looping (4), back and forth (5) and back and forth eased (6).
    public enum PlayMode
    {
        Once = 0,
        EaseIn = 1,
        EaseOut = 2,
        EaseInOut = 3,
        Loop = 4,
        PingPong = 5,
        PingPongEased = 6,
    }

    // The play modes a path offers, one flag per mode.
    [Serializable]
    public class PlayModeSet
    {
        public bool[] flags = new bool[Enum.GetValues(typeof(PlayMode)).Length];

        public bool Get(int index) { return flags[index]; }
        public void Set(int index, bool value) { flags[index] = value; }
        public bool Get(PlayMode mode) { return flags[(int)mode]; }
        public void Set(PlayMode mode, bool value) { flags[(int)mode] = value; }
    }

    // A behaviour that gives a world position for a time t. Users restart it and then sample it with
    // increasing t; ended stays set until the next restart, wrapped holds for one sampling after a lap.
    public abstract class PathBase : MonoBehaviour
    {
        public PlayModeSet offeredModes;
        public OrvelEngine.Object reference;
        public float baseSpeed;
        public PlayMode playMode;
        [NonSerialized] public bool ended;
        [NonSerialized] public bool wrapped;
        [NonSerialized] public bool restarted;

        protected PathBase()
        {
            baseSpeed = 1.0f;
            offeredModes = new PlayModeSet();
        }

        public virtual bool Restart()
        {
            ended = false;
            wrapped = false;
            restarted = true;
            return true;
        }

        public abstract Vector3 GetPoint(float t);

        public bool TakeRestarted()
        {
            bool was = restarted;
            restarted = false;
            return was;
        }

        public PlayModeSet OfferedModes { get { return offeredModes; } }

        public void SetOfferedModes(bool[] modes)
        {
            for (int i = 0; i < modes.Length && i < offeredModes.flags.Length; ++i)
                offeredModes.Set((PlayMode)i, modes[i]);
        }

        public const float Pi = 3.14159265f;
        public const float DegreesToRadians = 0.017453292f;

        public static float Repeat(float x, float length) { return x - Mathf.Floor(x / length) * length; }

        // A usable duration: positive and finite. Anything else (a zero length or base speed, a
        // negative speed) leaves nothing to travel, and the caller stays at its start, ended.
        public static bool UsableDuration(float duration) { return duration > 0f && !float.IsInfinity(duration) && !float.IsNaN(duration); }

        // Eased time and end or wrap flags of a play mode for a path of duration D (usable), with the
        // previous sampling's time. False for a mode outside 0-6 (time and flags untouched).
        protected bool EaseTime(float t, float previousTime, float D, out float s)
        {
            s = t;
            int mode = (int)playMode;
            if (mode < 0 || mode > 6)
                return false;
            if (mode <= 3)
            {
                float u = Mathf.Clamp(t, 0f, D) / D;
                if (mode == 0)
                    s = Mathf.Clamp(t, 0f, D);
                else if (mode == 1)
                    s = D * (Mathf.Sin(u * Pi / 2f - Pi / 2f) + 1f);
                else if (mode == 2)
                    s = D * Mathf.Sin(u * Pi / 2f);
                else
                    s = D * (Mathf.Sin(u * Pi - Pi / 2f) + 1f) / 2f;
                ended = t >= D;
                return true;
            }
            float period = mode == 4 ? D : 2f * D;
            if (mode == 4)
                s = Repeat(t, D);
            else
            {
                float r = Repeat(t, 2f * D);
                if (mode == 5)
                    s = r > D ? 2f * D - r : r;
                else
                    s = D * (Mathf.Sin(r / D * Pi - Pi / 2f) + 1f) / 2f;
            }
            // One pulse per crossing sampling; the sampling after a pulse only clears it.
            if (wrapped)
                wrapped = false;
            else
                wrapped = Mathf.Floor(previousTime / period) < Mathf.Floor(t / period);
            return true;
        }
    }

    // The classic fourth-order Runge-Kutta step of dy/dx = f(x, y).
    public class RungeKutta4
    {
        public Func<float, float, float> f;
        float h = 1e-5f;
        float halfH;
        float sixthH;
        float k1, k2, k3, k4;
        float scratch;

        public RungeKutta4(Func<float, float, float> function, float step)
        {
            f = function;
            SetStep(step);
        }

        public float H { get { return h; } }

        public void SetStep(float step)
        {
            h = step;
            halfH = step / 2f;
            sixthH = step / 6f;
        }

        public float Step(float x, float y)
        {
            k1 = f(x, y);
            k2 = f(x + halfH, y + k1 * halfH);
            k3 = f(x + halfH, y + k2 * halfH);
            k4 = f(x + h, y + k3 * h);
            scratch = k1 + 2f * k2 + 2f * k3 + k4;
            return scratch * sixthH;
        }
    }
}
