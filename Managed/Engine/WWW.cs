using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A web request: a GET of a file://, http:// or https:// URL, or a POST when given a body.
    // A coroutine that yields it goes on once it is done. m_Ptr is the engine's request.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        // A POST of postData (a GET when it is null or empty).
        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] pairs = null;
            if (headers != null)
            {
                pairs = new string[headers.Count * 2];
                int i = 0;
                foreach (KeyValuePair<string, string> header in headers)
                {
                    pairs[i++] = header.Key;
                    pairs[i++] = header.Value;
                }
            }
            InitWWW(url, postData, pairs);
        }

        ~WWW()
        {
            if (m_Ptr != IntPtr.Zero)
                InternalDestroyFromFinalizer();
        }

        // Cancels a request still running and lets the engine's request go.
        public void Dispose()
        {
            InternalDispose();
            GC.SuppressFinalize(this);
        }

        // The response's header fields (the last value of a name given twice).
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                Dictionary<string, string> fields = new Dictionary<string, string>();
                string text = responseHeadersString;
                if (string.IsNullOrEmpty(text))
                    return fields;
                foreach (string line in text.Split('\n'))
                {
                    int colon = line.IndexOf(':');
                    if (colon <= 0)
                        continue;
                    fields[line.Substring(0, colon).Trim().ToUpperInvariant()] = line.Substring(colon + 1).Trim();
                }
                return fields;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] headerPairs);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDispose();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroyFromFinalizer();

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Null while all is well.
        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int size
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // 0 to 1 as the response arrives.
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float uploadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string url
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
