#pragma once
// The main screen's layout files: our own layout files ("<name>.layout", Platform/UI/LayoutFile.h)
// in the bundle or, as the data builder writes them, in "Layouts" of the data folder; and the tags
// by which the main screen finds the parts of its layout "Main".

inline constexpr const char kMainScreenLayoutFolderName[] = "Layouts";
inline constexpr const char kMainScreenLayoutType[] = "layout";
inline constexpr const char kMainScreenLayoutName[] = "Main";

// The tags by which the main screen finds the parts of its layout "Main".
enum MainScreenLayoutTag : int
{
    kMainLayoutUpperBarTag = 7001,
    kMainLayoutLowerBarTag = 7002,
    kMainLayoutSongLineTag = 7003,
    kMainLayoutArtworkTag = 7004,
    kMainLayoutCameraButtonTag = 7011,
    kMainLayoutListButtonTag = 7012,
    kMainLayoutMenuButtonTag = 7013,
    kMainLayoutInformationButtonTag = 7014,
    kMainLayoutRecordMovieTag = 7021,
    kMainLayoutScreenshotTag = 7022,
    kMainLayoutPlayMusicTag = 7023,
    kMainLayoutRewindTag = 7024,
    kMainLayoutForwardTag = 7025,
    kMainLayoutRepeatTag = 7026,
    // The capture controls that fly out after a photo (hidden until then).
    kMainLayoutPostTwitterTag = 7031,
    kMainLayoutPostFacebookTag = 7032,
    kMainLayoutApplyContestTag = 7033,
    kMainLayoutPreviewTag = 7034,
};

// The artwork's picture inside the artwork container.
inline constexpr int kMainArtworkImageTag = 16384;

