#pragma once
// Reading a picture file chosen in Open into the picture store.

#include "decoders/PictureNotes.h"
#include "picture/Picture.h"

#include <functional>
#include <string>

// The kind follows the extension, in any case: ".bmp" Windows bitmaps, ".tif" and ".tiff" TIFF,
// ".png" PNG, ".jpg" and ".jpeg" JPEG.
// Raises InOutError when the file cannot be read, PictureError when its extension names no
// known picture kind ("Unknown picture file extension (.ext)") or the picture is damaged
// ("Bitmap image is not valid").
// `progress` hears the fraction read now and then while a large file is read. `notes`, when
// given, learns what the window may tell the user beside the pixels: a multi-page TIFF opened at
// its first page, transparency laid on white.
Picture LoadBitmapFile(const std::string &path, const std::function<void(double)> &progress = {},
                       PictureNotes *notes = nullptr);
