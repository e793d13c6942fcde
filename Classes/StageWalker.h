#pragma once
// The stage's walking extra ("Walking Extra", a character controller, Tools/StagePhysicsBuild):
// once a frame it walks on towards the next corner of its round about the plinth, sliding along
// the plinth where its way cuts across it, and turns to face where it goes. Found again by name
// after a level load; nothing when the level has none.

// One frame of its walk over the time manager's delta time.
void UpdateStageWalker();
