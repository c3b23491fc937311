#pragma once
// Why two decodings of one bitmap into differently filled memory disagree: a byte the decoder
// left unwritten still holds the fill, and shows as different bytes or pixels.

#include "picture/Picture.h"

#include <QString>

#include <cstring>

// Empty when the two pictures agree in shape, in every byte and in every pixel.
inline QString PictureDifference(const Picture &a, const Picture &b)
{
    if (a.Width() <= 0 || a.Height() <= 0 || a.Width() != b.Width() || a.Height() != b.Height()
        || a.Layout() != b.Layout() || a.Order() != b.Order() || a.ByteSize() != b.ByteSize())
        return QStringLiteral("the two pictures differ in shape");
    if (std::memcmp(a.Data(), b.Data(), a.ByteSize()) != 0)
        return QStringLiteral("bytes left unwritten: they hold the fill");
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return QStringLiteral("pixel %1,%2 differs").arg(x).arg(y);
        }
    }
    return {};
}
