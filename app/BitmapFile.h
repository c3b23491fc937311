#pragma once
// Reading a picture file chosen in Open into the picture store.

#include "picture/Picture.h"

#include <functional>
#include <string>

// Raises InOutError when the file cannot be read, PictureError when its extension names no
// known picture kind ("Unknown picture file extension (.ext)") or the bitmap is damaged
// ("Bitmap image is not valid").
// `progress` hears the fraction read now and then while a large file is read.
Picture LoadBitmapFile(const std::string &path, const std::function<void(double)> &progress = {});
