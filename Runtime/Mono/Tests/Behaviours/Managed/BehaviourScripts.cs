using System;
using System.Collections.Generic;
using OrvelEngine;

namespace BehaviourTests
{
    // What the scripts of this module did, in order, for the native tests to read.
    public static class MessageLog
    {
        static readonly List<string> s_Entries = new List<string>();

        public static void Add(string entry) { s_Entries.Add(entry); }

        // The entries so far, separated by spaces; the log starts empty again.
        public static string Take()
        {
            string text = string.Join(" ", s_Entries.ToArray());
            s_Entries.Clear();
            return text;
        }
    }

    // Logs every lifecycle message as "<class>.<message>".
    public class LifecycleLogger : MonoBehaviour
    {
        protected void Log(string message) { MessageLog.Add(GetType().Name + "." + message); }

        void Awake() { Log("Awake"); }
        void OnEnable() { Log("OnEnable"); }
        void Start() { Log("Start"); }
        void FixedUpdate() { Log("FixedUpdate"); }
        void Update() { Log("Update"); }
        void LateUpdate() { Log("LateUpdate"); }
        void OnDisable() { Log("OnDisable"); }
        void OnDestroy() { Log("OnDestroy"); }
    }

    public class SecondLogger : LifecycleLogger
    {
    }

    public class StartOnly : MonoBehaviour
    {
        void Start() { MessageLog.Add("StartOnly.Start"); }
    }

    public class ThrowsInAwake : LifecycleLogger
    {
        void Awake()
        {
            Log("Awake");
            throw new InvalidOperationException("Awake failed");
        }
    }

    public class ThrowsInUpdate : MonoBehaviour
    {
        void Update()
        {
            MessageLog.Add("ThrowsInUpdate.Update");
            throw new InvalidOperationException("Update failed");
        }
    }

    public class DestroysItselfInOnEnable : LifecycleLogger
    {
        void OnEnable()
        {
            Log("OnEnable");
            DestroyImmediate(this);
        }
    }

    public class DestroysItselfInUpdate : LifecycleLogger
    {
        void Update()
        {
            Log("Update");
            DestroyImmediate(this);
        }
    }

    public class DestroysItselfInOnDestroy : LifecycleLogger
    {
        void OnDestroy()
        {
            Log("OnDestroy");
            DestroyImmediate(this);
        }
    }

    public class ScriptableLogger : ScriptableObject
    {
        void Log(string message) { MessageLog.Add("ScriptableLogger." + message); }

        void Awake() { Log("Awake"); }
        void OnEnable() { Log("OnEnable"); }
        void OnDisable() { Log("OnDisable"); }
        void OnDestroy() { Log("OnDestroy"); }
    }

    // Records its constructor and the methods called by name.
    public class Constructed : MonoBehaviour
    {
        public Constructed() { MessageLog.Add("Constructed.ctor"); }

        public void Ping() { MessageLog.Add("Constructed.Ping"); }
        public void PingWith(int value) { MessageLog.Add("Constructed.PingWith"); }
    }

    public class ThrowsInConstructor : MonoBehaviour
    {
        public ThrowsInConstructor() { throw new InvalidOperationException("constructor failed"); }
    }

    public class LogsInAwake : MonoBehaviour
    {
        void Awake()
        {
            Debug.Log("plain");
            Debug.LogWarning("careful", this);
            Debug.LogError(null);
        }
    }

    public abstract class AbstractScript : MonoBehaviour
    {
    }

    public class NotAScript
    {
    }
}
