#include "decoders/BmpColourProfile.h"

#include "errors/Errors.h"

#include <QByteArray>
#include <QColorSpace>
#include <QColorTransform>

#include <algorithm>
#include <cstdlib>

namespace {

// Profiles are a few kilobytes, look-up tables some hundreds; more is not a profile.
constexpr std::uint64_t LargestProfile = std::uint64_t(16) << 20;

// One step of rounding either way is not a visible change.
constexpr int Tolerance = 2;

[[noreturn]] void RefuseProfile()
{
    throw PictureError("This bitmap's colours depend on its own colour profile, which QORN "
                       "Digitizer does not apply");
}

bool Near(int a, int b)
{
    return std::abs(a - b) <= Tolerance;
}

} // namespace

void CheckColourProfile(const BmpSource &source, const BmpLayout &layout)
{
    if (layout.ProfileSize == 0)
        return;
    if (layout.ProfileSize > LargestProfile)
        RefuseProfile();
    QByteArray profile(qsizetype(layout.ProfileSize), Qt::Uninitialized);
    source.ReadAt(layout.ProfileOffset, reinterpret_cast<std::uint8_t *>(profile.data()),
                  std::size_t(profile.size()));
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    if (!space.isValid())
        RefuseProfile();
    // Colours spread through the cube, mapped as the profile says they should look.
    const QColorTransform toShown = space.transformationToColorSpace(QColorSpace::SRgb);
    for (int red = 0; red <= 256; red += 64) {
        for (int green = 0; green <= 256; green += 64) {
            for (int blue = 0; blue <= 256; blue += 64) {
                const QRgb stored = qRgb(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
                const QRgb meant = toShown.map(stored);
                if (!Near(qRed(stored), qRed(meant)) || !Near(qGreen(stored), qGreen(meant))
                    || !Near(qBlue(stored), qBlue(meant)))
                    RefuseProfile();
            }
        }
    }
}
