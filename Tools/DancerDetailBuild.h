#pragma once
// The character detail of the lobby's dancers: two more blend shapes on each dancer's head
// ("Face.Smile" widens it, "Face.Blink" squashes it toward its middle), after the shapes it has.
// The game's DancerDetail script, added to each dancer by the data builder, dresses the dancer at
// run time with what drives them and what swings: the faces, the hair strands of swing bones round
// sphere colliders, the ears that swing to the beat, the ribbon chain, the spinning ornament and
// the hat whose look is drawn by weight.

class Mesh;

// Appends "Face.Smile" and "Face.Blink" over the vertices skinned wholly to headBone (their centre
// and reach measured from them). False (reported) when the mesh has no such vertices.
bool AddDancerFaceShapes(Mesh& mesh, int headBone);
