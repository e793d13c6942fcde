#pragma once
// The summary's line of the legacy particles: for each legacy emitter still alive at the end of
// the run (the stage's "Beat Sparkles"), the bursts its script fired, the particles it emitted,
// those alive at the end and the draws of its particle renderer.
void PrintLegacyParticlesSummary();
