#pragma once
// A picture as a 32-bit Qt image: for saving what was decoded, and for comparing pictures.

#include "picture/Picture.h"

#include <QImage>

QImage PictureToImage(const Picture &picture);
