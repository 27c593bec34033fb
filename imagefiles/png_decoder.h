#pragma once
// Our own PNG reader over zlib, for a build without libpng (the browser's). It fills the picture
// exactly as the libpng reader does (imagefiles/picture_png.cpp says how: every colour type and
// depth, interlaced or not, alpha dropped, 16-bit colour to the nearest byte, grey kept at its
// depth, the same limits and messages), which the tests check against libpng on every kind.

#include <cstdio>
#include <string>

struct Picture;

// Reads the PNG picture from the open stream, which it takes over and closes; name is used in
// the messages only. Ends the run with the reader's message when the file is no sound PNG.
void Decode_Png_Stream(Picture& picture, std::FILE* file, const std::string& name);
