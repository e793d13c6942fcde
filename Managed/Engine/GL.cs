using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Immediate-mode drawing on the graphics device, with the pass a script set (Material.SetPass),
    // and saving and restoring the device's matrices.
    public sealed partial class GL
    {
        // The modes of Begin.
        public const int LINES = 1;
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;

        // One vertex with the current colour and texture coordinates.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Vertex3(float x, float y, float z);

        public static void Vertex(Vector3 v)
        {
            Vertex3(v.x, v.y, v.z);
        }

        // The texture coordinate (x, y, 0) of one texture unit for the next vertices.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MultiTexCoord2(int unit, float x, float y);

        // The texture coordinate of every unit for the next vertices.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TexCoord3(float x, float y, float z);

        public static void TexCoord2(float x, float y)
        {
            TexCoord3(x, y, 0f);
        }

        public static void TexCoord(Vector3 v)
        {
            TexCoord3(v.x, v.y, v.z);
        }

        // The colour of the next vertices.
        public static void Color(Color c)
        {
            INTERNAL_CALL_Color(ref c);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Color(ref Color c);

        // Starts a primitive of LINES, TRIANGLES, TRIANGLE_STRIP or QUADS; any other mode raises
        // OrvelException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin(int mode);

        // Draws the primitive begun.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End();

        // The projection becomes 0..1 in x and y (bottom-left at 0, 0), the view the identity.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadOrtho();

        // The projection becomes the current viewport's pixels (0, 0 at the bottom left), the view
        // the identity.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadPixelMatrix();

        // The projection spans left..right and bottom..top: (0, Screen.width, Screen.height, 0)
        // gives the GUI's pixels, rows from the top, as Graphics.DrawTexture takes them.
        public static void LoadPixelMatrix(float left, float right, float bottom, float top)
        {
            LoadPixelMatrixArgs(left, right, bottom, top);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LoadPixelMatrixArgs(float left, float right, float bottom, float top);

        // The world and view matrices become the identity.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadIdentity();

        // Multiplies the world matrix by m.
        public static void MultMatrix(Matrix4x4 m)
        {
            INTERNAL_CALL_MultMatrix(ref m);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_MultMatrix(ref Matrix4x4 m);

        public static void LoadProjectionMatrix(Matrix4x4 mat)
        {
            INTERNAL_CALL_LoadProjectionMatrix(ref mat);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_LoadProjectionMatrix(ref Matrix4x4 mat);

        // The pixel rect of the target to draw into (bottom-left origin).
        public static void Viewport(Rect pixelRect)
        {
            INTERNAL_CALL_Viewport(ref pixelRect);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Viewport(ref Rect pixelRect);

        // Saves the world, view and projection matrices (15 at most at a time); PopMatrix restores
        // the ones saved last.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PushMatrix();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PopMatrix();

        // Has no effect on the OpenGL ES devices.
        public static extern bool wireframe
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Inverts which faces count as back faces.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRevertBackfacing(bool revertBackFaces);
    }
}
