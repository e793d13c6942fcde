using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A texture with a copy of its pixels that scripts create, fill from PNG or JPEG bytes or pixel
    // by pixel, and send to the device.
    public sealed partial class Texture2D : Texture
    {
        // width x height, ARGB32 (32 bits a pixel: alpha, red, green, blue), with mip maps.
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero);
        }

        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }

        // linear: the pixels are not read as sRGB.
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero);
        }

        // Parameters the engine refuses raise OrvelException and leave no texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D self, int width, int height, TextureFormat format, bool mipmap, bool linear,
                                           IntPtr nativeTexture);

        public extern TextureFormat format
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int mipmapCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Decodes PNG or JPEG bytes into the texture (resized to the image) and uploads it; false
        // when the bytes are no image, which leaves the texture a small error picture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadImage(byte[] data);

        // Sends the pixel changes to the device, rebuilding the mip maps first when asked; a texture
        // made no longer readable drops its pixel copy for good. A texture scripts may not read
        // raises OrvelException, as every pixel call below does.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        // One pixel of the top level (0, 0 at the bottom left); outside the texture: reported, and
        // transparent black.
        public Color GetPixel(int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, x, y, out color);
            return color;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color color);

        public void SetPixel(int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, x, y, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);

        static int LevelSize(int size, int miplevel)
        {
            return Math.Max(size >> miplevel, 1);
        }

        // A block of one level, rows from the bottom.
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel)
        {
            Color[] colors = new Color[Math.Max(blockWidth, 0) * Math.Max(blockHeight, 0)];
            Internal_GetPixels(x, y, blockWidth, blockHeight, miplevel, colors);
            return colors;
        }

        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight)
        {
            return GetPixels(x, y, blockWidth, blockHeight, 0);
        }

        public Color[] GetPixels(int miplevel)
        {
            return GetPixels(0, 0, LevelSize(width, miplevel), LevelSize(height, miplevel), miplevel);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel, Color[] colors);

        // colors holds blockWidth x blockHeight colours (ArgumentException otherwise).
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);

        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel)
        {
            Internal_SetPixels(x, y, blockWidth, blockHeight, colors, miplevel);
        }

        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors)
        {
            Internal_SetPixels(x, y, blockWidth, blockHeight, colors, 0);
        }

        public void SetPixels(Color[] colors, int miplevel)
        {
            Internal_SetPixels(0, 0, LevelSize(width, miplevel), LevelSize(height, miplevel), colors, miplevel);
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        public Color32[] GetPixels32(int miplevel)
        {
            Color32[] colors = new Color32[LevelSize(width, miplevel) * LevelSize(height, miplevel)];
            Internal_GetPixels32(colors, miplevel);
            return colors;
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_GetPixels32(Color32[] colors, int miplevel);

        // One colour for each pixel of the level (reported and ignored otherwise).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int miplevel);

        public void SetPixels32(Color32[] colors)
        {
            SetPixels32(colors, 0);
        }

        // Makes the texture width x height of an uncompressed format; the old pixels are gone.
        public bool Resize(int width, int height, TextureFormat format, bool hasMipMap)
        {
            return Internal_Resize(width, height, format, hasMipMap);
        }

        public bool Resize(int width, int height)
        {
            return Internal_Resize(width, height, format, mipmapCount > 1);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_Resize(int width, int height, TextureFormat format, bool hasMipMap);

        // The top level as PNG bytes; null when the texture has no pixels to encode.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] EncodeToPNG();

        // Copies a pixel rect of the active render target (bottom-left origin) into the texture at
        // (destX, destY); Apply sends it to the device.
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }

        public void ReadPixels(Rect source, int destX, int destY)
        {
            ReadPixels(source, destX, destY, true);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY, bool recalculateMipMaps);
    }
}
