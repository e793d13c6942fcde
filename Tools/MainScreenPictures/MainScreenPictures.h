#pragma once
// The main screen's button pictures, our own drawing: simple PNG icons (a light glyph on a dark
// rounded square, 50 x 44 points, with "@2x" files at twice the size) for the names the tool bars'
// buttons use. Written into a folder (the app's bundle, where UIImage::ImageNamed finds them).
//
//     WriteMainScreenPictures("/path/to/bundle");

#include <string>
#include <vector>

// The names written ("F_PLAY-RepeatNO", "F_PLAY-Repeat", "F_PLAY-Repeat1", the transport and
// camera buttons).
const std::vector<std::string>& MainScreenPictureNames();
// Writes "<name>.png" and "<name>@2x.png" for each; false (reported) when one cannot be written.
bool WriteMainScreenPictures(const std::string& folder);
