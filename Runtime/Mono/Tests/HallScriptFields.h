/*
 * Each struct holds the stored values of one script component, and its Transfer template hands the
 * members, with their names, to whatever transfer object it is given. One function serves any
 * transfer type, so the order of the calls inside it is the byte layout: moving a call shifts the
 * fields after it. A caller changes the members it wants and then runs the transfer; the structs
 * share no state. Object references are PPtr members and keep the PPtr default until a caller sets
 * them.
 */
#pragma once
// The serialized fields of the mirror hall's behaviours (Managed/Game/Visual: the follow and chase
// cameras, the orbiting prop, the rigid-body attractors, the song title ring, the camera backdrop
// and the chase camera's mask effect; Managed/Game: the show's gesture cue) as the data builder
// writes them: every stored field in the script's declaration order (a base class's first), at the
// script's own defaults unless the hall sets them, moved by the engine's transfer passes (values
// 4-byte aligned after a bool; strings align themselves). Header only, beside the script runtime's
// tests, which read the same bytes back into the scripts.

#include <cstdint>
#include <string>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

class Object;

// FollowCamera, after the fields of its base NoiseShake.
struct FollowCameraFields
{
    int32_t octaves = 2;
    float speed = 0.5f;
    float positionAmount = 0.15f;
    float rotationAmount = 1.5f;
    PPtr<Object> target;
    PPtr<Object> lookTarget;
    float followSpeed = 0.1f;
    float distance = 5.0f;
    float height = 1.0f;

    // No bool occurs among these fields, so the function needs no Align call. A bool added in the
    // middle would need one straight after it.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(octaves, "octaves");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(positionAmount, "positionAmount");
        transfer.Transfer(rotationAmount, "rotationAmount");
        transfer.Transfer(target, "target");
        transfer.Transfer(lookTarget, "lookTarget");
        transfer.Transfer(followSpeed, "followSpeed");
        transfer.Transfer(distance, "distance");
        transfer.Transfer(height, "height");
    }
};

struct ChaseCameraFields
{
    PPtr<Object> target;
    float distance = 10.0f;
    float height = 5.0f;
    float heightDamping = 2.0f;
    float rotationDamping = 3.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(target, "target");
        transfer.Transfer(distance, "distance");
        transfer.Transfer(height, "height");
        transfer.Transfer(heightDamping, "heightDamping");
        transfer.Transfer(rotationDamping, "rotationDamping");
    }
};

struct OrbitLookAtFields
{
    PPtr<Object> center;
    PPtr<Object> target;
    float orbitSpeed = 0.1f;
    // The only one-byte value in this struct. The float declared after it is why Transfer has to
    // align before going on.
    bool smooth = false;
    float damping = 3.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "center");
        transfer.Transfer(target, "target");
        transfer.Transfer(orbitSpeed, "orbitSpeed");
        transfer.Transfer(smooth, "smooth");
        // Pads the single byte of smooth up to the next four-byte boundary. If smooth lands at
        // offset 28, damping starts at 32; without this call it would start at 29, and a reader
        // that aligns would take the wrong bytes.
        transfer.Align();
        transfer.Transfer(damping, "damping");
    }
};

// PointAttractor and PlaneAttractor: the fields of their base RigidbodyAttractor.
struct RigidbodyAttractorFields
{
    // Nothing in the struct records which of the two behaviours it belongs to, so the caller has
    // to keep that beside it.
    int32_t mode = 0;
    float strength = 9.81f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mode, "mode");
        transfer.Transfer(strength, "strength");
    }
};

struct CurvedTextMeshFields
{
    PPtr<Object> font;
    PPtr<Object> meshFilter;
    std::string builtText;
    std::string text;
    PPtr<Object> facing;
    float characterSize = 1.0f;
    // The corners are stored in the order 0, 3, 1, 2, and Transfer repeats it. Sorting them by
    // number there would keep the size the same and raise no error, because the four have one
    // type, but the colours would end up on other corners.
    ColorRGBAf cornerColor0{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf cornerColor3{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf cornerColor1{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf cornerColor2{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    float spacing = 0.0f;
    float radius = 1.0f;
    bool advanceByWidth = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(font, "font");
        transfer.Transfer(meshFilter, "meshFilter");
        // The two strings follow each other without an Align call because each pads itself. The
        // same holds for facing after text.
        transfer.Transfer(builtText, "builtText");
        transfer.Transfer(text, "text");
        transfer.Transfer(facing, "facing");
        transfer.Transfer(characterSize, "characterSize");
        transfer.Transfer(cornerColor0, "cornerColor0");
        transfer.Transfer(cornerColor3, "cornerColor3");
        transfer.Transfer(cornerColor1, "cornerColor1");
        transfer.Transfer(cornerColor2, "cornerColor2");
        transfer.Transfer(fontSize, "fontSize");
        transfer.Transfer(fontStyle, "fontStyle");
        transfer.Transfer(spacing, "spacing");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(advanceByWidth, "advanceByWidth");
        // No field follows advanceByWidth, yet the padding still belongs to the data: it makes the
        // record end on a four-byte boundary.
        transfer.Align();
    }
};

struct SongInfoTextFields
{
    PPtr<Object> textMesh;
    std::string shownText;
    int32_t source = 0; // 0 the song's title, 1 its artist

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(textMesh, "textMesh");
        transfer.Transfer(shownText, "shownText");
        // Written as it stands, with no range check, so keeping to 0 or 1 is up to the caller.
        transfer.Transfer(source, "source");
    }
};

struct ViewFacingRingFields
{
    PPtr<Object> material;
    float turnSpeed = 0.01f;
    float angle = 0.0f;
    int32_t aimMode = 0;
    float radius = 1.0f;
    float viewportX = 0.0f;
    float fadeTime = 1.0f;
    float fadeLeft = 0.0f;
    float turnThreshold = 0.5f;
    float arcAngle = 0.0f;

    // After the reference come nine four-byte numbers, 36 bytes without a gap, so no alignment
    // step is needed.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(material, "material");
        transfer.Transfer(turnSpeed, "turnSpeed");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(aimMode, "aimMode");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(viewportX, "viewportX");
        transfer.Transfer(fadeTime, "fadeTime");
        transfer.Transfer(fadeLeft, "fadeLeft");
        transfer.Transfer(turnThreshold, "turnThreshold");
        transfer.Transfer(arcAngle, "arcAngle");
    }
};

struct CameraFeedBackdropFields
{
    PPtr<Object> feedShader;
    PPtr<Object> compositeShader;
    PPtr<Object> cameraTexture;
    PPtr<Object> feedMaterial;
    PPtr<Object> compositeMaterial;
    bool autoStart = false;
    float planeDistance = 15.0f;
    bool overlayMode = false;
    float feedAlpha = 0.0f;
    bool started = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(feedShader, "feedShader");
        transfer.Transfer(compositeShader, "compositeShader");
        transfer.Transfer(cameraTexture, "cameraTexture");
        transfer.Transfer(feedMaterial, "feedMaterial");
        transfer.Transfer(compositeMaterial, "compositeMaterial");
        transfer.Transfer(autoStart, "autoStart");
        // Each of the three bools is followed by its own Align, since none of them stands next to
        // another. Counted from an aligned autoStart, the fields fall at 0, 4, 8, 12 and 16, and
        // the data ends at 20. Dropping one Align would shift what follows it.
        transfer.Align();
        transfer.Transfer(planeDistance, "planeDistance");
        transfer.Transfer(overlayMode, "overlayMode");
        transfer.Align();
        transfer.Transfer(feedAlpha, "feedAlpha");
        transfer.Transfer(started, "started");
        transfer.Align();
    }
};

// ReplacementMaskEffect: the two shaders the scene sets and the divisor of the reduced textures.
struct ReplacementMaskEffectFields
{
    PPtr<Object> compositeShader;
    PPtr<Object> replacementShader;
    int32_t reduction = 4;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(compositeShader, "compositeShader");
        transfer.Transfer(replacementShader, "replacementShader");
        transfer.Transfer(reduction, "reduction");
    }
};

struct GestureCueFields
{
    std::string managerObject = "Streaming Dance Manager";
    // One plain string: a name, a colon, and two decimal numbers parted by a comma. It is stored
    // unparsed, so a changed value is not checked for that form here.
    std::string gestureMessage = "Main-view-Swipe-Right:160.000000,240.000000";
    float delay = 1.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(managerObject, "managerObject");
        transfer.Transfer(gestureMessage, "gestureMessage");
        transfer.Transfer(delay, "delay");
    }
};
