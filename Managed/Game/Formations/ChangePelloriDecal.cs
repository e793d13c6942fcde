using System;
using System.Runtime.InteropServices;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Puts a decal picture from the main screen (encoded PNG or JPEG bytes) on the dancer's
    // material. Copies of a group take their decal numbers from a table by group size.
    public class ChangePelloriDecal : MonoBehaviour, IResetHandler, IVariationHandler
    {
        [DllImport("__Internal")]
        static extern void GetPelloriDecalImage(int number, int variant, out IntPtr buffer, out int length);

        public Texture2D decal;
        public int decalNumber;
        public int groupIndex;
        public int variant;

        public const string DecalProperty = "_DecalTex";
        public const int DecalSize = 512;

        // By group index (group size 1, 2, 3 or more), the decal number of each dancer index.
        static readonly int[][] DecalTable = { new int[] { 0 }, new int[] { 0, 1 }, new int[] { 1, 0, 2 } };

        public void OnReset()
        {
        }

        // The decal number of a dancer: the table's entry for 0 <= number < the row's length, the
        // number itself otherwise (a negative number too).
        public static int DecalNumberFor(int number, int set)
        {
            int g = Mathf.Clamp(set - 1, 0, DecalTable.Length - 1);
            return number >= 0 && number < DecalTable[g].Length ? DecalTable[g][number] : number;
        }

        public void ApplyVariation(int number, int set)
        {
            int g = Mathf.Clamp(set - 1, 0, DecalTable.Length - 1);
            number = DecalNumberFor(number, set);
            decalNumber = number;
            groupIndex = g;
            LoadDecal(number);
            Renderer renderer = GetComponent<Renderer>();
            if (renderer != null)
                renderer.material.SetTexture(DecalProperty, decal);
        }

        public void LoadDecal(int number)
        {
            IntPtr buffer;
            int length;
            GetPelloriDecalImage(number, variant, out buffer, out length);
            if (decal != null)
            {
                Object.DestroyImmediate(decal);
                decal = null;
            }
            if (length < 1 || buffer == IntPtr.Zero)
                return;
            byte[] bytes = new byte[length];
            Marshal.Copy(buffer, bytes, 0, length);
            iOS_Common.FreeIntPtr(buffer);
            Texture2D texture = new Texture2D(DecalSize, DecalSize, TextureFormat.ARGB32, false);
            if (!texture.LoadImage(bytes))
            {
                Debug.LogWarning("ChangePelloriDecal: the main screen's decal " + number + " is no picture", this);
                Object.DestroyImmediate(texture);
                return;
            }
            texture.Apply();
            decal = texture;
        }

        void Start() { ApplyVariation(decalNumber, groupIndex); }

        void OnDestroy()
        {
            if (decal != null)
                Object.Destroy(decal);
        }
    }
}
