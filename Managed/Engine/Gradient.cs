using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // A colour gradient of colour and alpha keys; the engine evaluates it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        internal GradientColorKey[] m_ColorKeys = new GradientColorKey[0];
        internal GradientAlphaKey[] m_AlphaKeys = new GradientAlphaKey[0];

        public GradientColorKey[] colorKeys
        {
            get { return (GradientColorKey[])m_ColorKeys.Clone(); }
            set { m_ColorKeys = value != null ? (GradientColorKey[])value.Clone() : new GradientColorKey[0]; }
        }

        public GradientAlphaKey[] alphaKeys
        {
            get { return (GradientAlphaKey[])m_AlphaKeys.Clone(); }
            set { m_AlphaKeys = value != null ? (GradientAlphaKey[])value.Clone() : new GradientAlphaKey[0]; }
        }
    }
}
