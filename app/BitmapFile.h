#pragma once
// Reading a picture file into a 32-bit colour image, so red and yellow drawing shows on
// two-colour and palette scans alike.

#include <QImage>

#include <string>

// Raises InOutError when the file cannot be read, PictureError when its extension names no
// known picture kind ("Unknown picture file extension (.ext)") or the bitmap is damaged
// ("Bitmap image is not valid").
QImage LoadBitmapFile(const std::string &path);
