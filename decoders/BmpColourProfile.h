#pragma once
// Colour profiles embedded in V5 bitmaps. The program shows a bitmap's colours as stored and
// applies no profile, so a bitmap whose profile would change its colours is refused rather than
// shown in the wrong colours; one with an sRGB profile (the colours as stored) opens.

#include "decoders/BmpHeader.h"
#include "decoders/BmpSource.h"

// Raises PictureError when the embedded profile cannot be read or would visibly change colours.
void CheckColourProfile(const BmpSource &source, const BmpLayout &layout);
