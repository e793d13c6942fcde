#pragma once
// Interface of the main screen's native functions for the scripts (App/Main): music playback and
// analysis, tips and tutorial, the camera permission, the song's title, the scripts' buffers, the
// system log and the advertising conversions. They act on the main screen's single instance
// (CMainViewController, MainViewController.h). Texts and lists handed out are fresh blocks the
// scripts free with FreeIntPtr; the conversion reporter's handle is dropped with ReleaseIntPtr.
//
// The advertising conversions go to the services' outbox (service "conversions", one request
// each), with the machine's name (uname).

#include <cstdint>
#include <string>

#include "App/Main/MainViewController.h"

extern "C" {
void SetReceiver(const char* objectName, const char* methodName);
// The spectrum (the analyser's own buffer, never freed by the caller) into *spectrum and its size
// in bytes (2048) into *length and as the result; 0 into *length and as the result, the spectrum
// pointer untouched, when there is none (no music player, no reader ready, the end of the song).
int32_t ReadItem(float** spectrum, int32_t* length);
int32_t GetPlaybackState();
void StopMusic();
void PlayMusic();
// Shows (visible 1) or hides the tips balloon of the kind (1 to 6); transition 0 fades, 1 slides
// toward the right, 2 toward the left.
void DisplayDiscriptionTips(int32_t kind, int32_t visible, int32_t transition);
// Opens tutorial page 0, 1 or 2.
void ShowDiscription(int32_t page);
void setSpecailMark(int32_t mark);
// The first call schedules the launch page 0.5 s later; later calls do nothing.
void CompleteAppearance();
int32_t AuthorizationStatusForCameraDevice();
void RequestAccessForCameraDevice();
int32_t IsGrantedCameraDevice();
int32_t IsDoneRequestAccessForCameraDevice();
void ShowAskPermissionForCameraDevice();
// Title and artist as a text list (the artist left out when missing, nothing without a title):
// the block into *buffer and as the result, its byte length into *length.
char* GetTitleAndArtist(char** buffer, int32_t* length);
void FreeIntPtr(void* pointer);
// Drops one reference of a handle artLtvInit handed out; any other pointer is ignored.
void ReleaseIntPtr(void* pointer);
void iOS_NSLog(const char* text);
void sendConversionWithStartPage(const char* startPage);
// Makes the lifetime-value reporter (one reference kept for sendLtv, one for the caller).
void* artLtvInit();
// One lifetime-value event through the reporter; nothing before artLtvInit.
void sendLtv(int32_t conversionId);
int32_t isEnabledLtv();
// The folder of the item's content packages: the bundle's "DefaultAssetBundles.bundle" when the
// item's "Product ID" is "default", else the content folder ("Downloads" in the user's data
// folder, made when missing). Null for a null key.
char* GetAssetBundlesFolder(const char* itemKey);
// The decal picture of a number and variant, as encoded bytes for the scripts to free with
// FreeIntPtr. This shell has no decals: it answers no buffer and a length of 0.
void GetPelloriDecalImage(int32_t number, int32_t variant, char** buffer, int32_t* length);
}

// The receiver SetReceiver named ("" until set).
const char* GetScriptReceiverObject();
const char* GetScriptReceiverMethod();

// The machine's name (uname's nodename; "" when unknown).
std::string GetMachineName();
// Lifetime-value reporters alive (handles not yet released by everyone; tests).
int GetLiveLtvReporters();
