using System.Text;
using OrvelEngine;

namespace OrvelGLTests
{
    // Draws through the managed GL class as a script does and answers in text, so that the native
    // tests see what a script sees.
    public static class GLProbe
    {
        // Every mode from 0 to 8 through Begin and End: "ok" or the exception's message.
        public static string ModeTable()
        {
            StringBuilder answer = new StringBuilder();
            for (int mode = 0; mode <= 8; ++mode)
            {
                try
                {
                    GL.Begin(mode);
                    GL.Vertex3(0f, 0f, 0f);
                    GL.End();
                    answer.Append(mode + ":ok ");
                }
                catch (OrvelException e)
                {
                    answer.Append(mode + ":" + e.Message + " ");
                }
            }
            return answer.ToString().TrimEnd();
        }

        // An overlay line across the screen, as a camera script draws it in OnPostRender.
        public static string OverlayLine()
        {
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.LINES);
            GL.Color(new Color(1f, 0.5f, 0f, 1f));
            GL.Vertex3(0.1f, 0.2f, 0f);
            GL.Vertex(new Vector3(0.9f, 0.8f, 0f));
            GL.End();
            GL.PopMatrix();
            return "drawn";
        }

        // The GUI's pixels of a 200 x 100 screen, then a quad in them.
        public static string GUIPixels()
        {
            GL.PushMatrix();
            GL.LoadPixelMatrix(0f, 200f, 100f, 0f);
            GL.Begin(GL.QUADS);
            GL.Vertex3(10f, 10f, 0f);
            GL.Vertex3(50f, 10f, 0f);
            GL.Vertex3(50f, 30f, 0f);
            GL.Vertex3(10f, 30f, 0f);
            GL.End();
            GL.PopMatrix();
            return "drawn";
        }

        public static string Push()
        {
            GL.PushMatrix();
            return "pushed";
        }

        public static string Pop()
        {
            GL.PopMatrix();
            return "popped";
        }
    }
}
