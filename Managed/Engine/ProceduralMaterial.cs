using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A material whose textures are generated from a procedural graph by the engine's procedural
    // worker. Inputs are set by name; a new value shows once the textures are rebuilt
    // (RebuildTextures), and values are kept within the input's range.
    public sealed partial class ProceduralMaterial : Material
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProceduralProperty(string inputName);

        // The input's first component (0 for a name no input has).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetProceduralFloat(string inputName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetProceduralFloat(string inputName, float value);

        // Asks the worker to generate the textures again with the inputs set since.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RebuildTextures();

        // Whether the procedural worker still has work queued.
        public extern bool isProcessing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Whether the material's graph could not be linked (its textures keep their stored images).
        public extern bool isBroken
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
