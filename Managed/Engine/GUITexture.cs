using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A GUI element that draws a texture as a screen rectangle, tinted by its colour (0.5 grey
    // leaves the texture as it is), its borders kept at their pixel size.
    public sealed partial class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_color(out Color value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_color(ref Color value);

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Pixel offsets added to the rect the transform gives.
        public Rect pixelInset
        {
            get { Rect value; INTERNAL_get_pixelInset(out value); return value; }
            set { INTERNAL_set_pixelInset(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelInset(out Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_pixelInset(ref Rect value);

        // The edges (in pixels) kept at their size while the middle stretches.
        public RectOffset border
        {
            get
            {
                int left, right, top, bottom;
                INTERNAL_get_border(out left, out right, out top, out bottom);
                return new RectOffset(left, right, top, bottom);
            }
            set { INTERNAL_set_border(value.left, value.right, value.top, value.bottom); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_border(out int left, out int right, out int top, out int bottom);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_border(int left, int right, int top, int bottom);
    }
}
