using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // Rides on the stage floor, whose material is procedural: it reports the pattern's blend
    // weight as the show starts, and a second of game time into the show raises it, so that the
    // noise shows strongly once the procedural worker has generated the floor again.
    public class FloorPattern : MonoBehaviour
    {
        const string BlendInput = "Pattern Blend";
        const float ChangeSeconds = 1.0f;
        const float RaisedBlend = 0.9f;

        bool raised;
        ProceduralMaterial floorMaterial;

        static void Log(string text) { Debug.Log("FloorPattern: " + text); }

        // The floor's stored procedural material, taken before the floor's colour animation gives
        // the renderer a material instance of its own (the instance keeps the generated texture,
        // but the pattern's inputs live on the procedural material).
        ProceduralMaterial FloorMaterial()
        {
            if (floorMaterial == null)
            {
                Renderer floor = GetComponent<Renderer>();
                floorMaterial = floor != null ? floor.sharedMaterial as ProceduralMaterial : null;
            }
            return floorMaterial;
        }

        void Awake()
        {
            FloorMaterial();
        }

        void Start()
        {
            ProceduralMaterial material = FloorMaterial();
            if (material == null)
            {
                Log("the floor has no procedural material");
                return;
            }
            Log("'" + BlendInput + "' is " + material.GetProceduralFloat(BlendInput).ToString("0.00") +
                (material.isBroken ? " (the material is broken: the floor keeps its stored image)" : ""));
        }

        void Update()
        {
            if (raised || Time.time < ChangeSeconds)
                return;
            raised = true;
            ProceduralMaterial material = FloorMaterial();
            if (material == null || !material.HasProceduralProperty(BlendInput))
                return;
            material.SetProceduralFloat(BlendInput, RaisedBlend);
            material.RebuildTextures();
            Log("at " + Time.time.ToString("0.00", CultureInfo.InvariantCulture) + " s of game time: '" + BlendInput + "' set to " +
                RaisedBlend.ToString("0.00") + ", floor rebuilding");
        }
    }
}
