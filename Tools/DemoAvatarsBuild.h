#pragma once
// The demo content's avatars, made by the data builder for "mainData":
//  - "Dancer Generic": a generic avatar whose skeleton is the skinned dancer stand-in's (its root,
//    then hips, head and both arms, SkinnedDancerBuild.h), the hips its root-motion bone;
//  - "Dancer Humanoid": a humanoid avatar over a hierarchy of our own (AvatarBuilder.h: body,
//    thumbs and index fingers, one unbound bone), with its human description.
// The resource manager lists each under "demo avatars/<name>" (lower case). The avatars are made
// fresh for the file that stores them; the caller destroys them after the write.

#include <vector>

class Avatar;

inline constexpr const char* kDemoAvatarResourceFolder = "demo avatars";

// Both avatars, generic first; empty (reported) when the Avatar class is not registered or an
// avatar cannot be built.
std::vector<Avatar*> MakeDemoAvatars();
void DestroyDemoAvatars(std::vector<Avatar*>& avatars);
