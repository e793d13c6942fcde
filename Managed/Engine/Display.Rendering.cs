using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A display's sizes, its render buffers and its rendering resolution.
    public sealed partial class Display
    {
        // The screen's size in pixels.
        public int systemWidth { get { int w, h; GetSystemExtImpl(m_Ptr, out w, out h); return w; } }
        public int systemHeight { get { int w, h; GetSystemExtImpl(m_Ptr, out w, out h); return h; } }

        // The size the engine renders at on this display.
        public int renderingWidth { get { int w, h; GetRenderingExtImpl(m_Ptr, out w, out h); return w; } }
        public int renderingHeight { get { int w, h; GetRenderingExtImpl(m_Ptr, out w, out h); return h; } }

        public RenderBuffer colorBuffer { get { RenderBuffer color, depth; GetRenderingBuffersImpl(m_Ptr, out color, out depth); return color; } }
        public RenderBuffer depthBuffer { get { RenderBuffer color, depth; GetRenderingBuffersImpl(m_Ptr, out color, out depth); return depth; } }

        // Asks for another rendering resolution; an external display takes it at its next frame.
        public void SetRenderingResolution(int width, int height) { SetRenderingResolutionImpl(m_Ptr, width, height); }

        // Turns the display on at that size and refresh rate (0: the display's own); every screen
        // here is on from its connection, so only the request is passed on.
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(m_Ptr, width, height, refreshRate); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color, out RenderBuffer depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int width, int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ActivateDisplayImpl(IntPtr nativeDisplay, int width, int height, int refreshRate);
    }
}
