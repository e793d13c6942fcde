using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A texture with a copy of its pixels that scripts create, fill from PNG or JPEG bytes and send
    // to the device.
    public sealed partial class Texture2D : Texture
    {
        // width x height, format code 5 (32 bits a pixel: alpha, red, green, blue), with mip maps.
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, 5, true, false, IntPtr.Zero);
        }

        public Texture2D(int width, int height, int format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D self, int width, int height, int format, bool mipmap, bool linear, IntPtr nativeTexture);

        // Decodes PNG or JPEG bytes into the texture (resized to the image) and uploads it; false
        // when the bytes are no image, which leaves the texture a small error picture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadImage(byte[] data);

        // Sends the pixel changes to the device, rebuilding the mip maps first when asked; a texture
        // made no longer readable drops its pixel copy for good.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        public void Apply()
        {
            Apply(true, false);
        }
    }
}
