using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Drawing outside the scene's render loop.
    public sealed partial class Graphics
    {
        // Copies source into dest (null: the screen) with the built-in copy shader.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);

        // Draws a full-screen quad into dest (null: the screen) with mat, source as its _MainTex;
        // pass -1 draws every pass of the material.
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }

        // The same into the render target that is active.
        public static void Blit(Texture source, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, null, mat, pass, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);
    }
}
