#pragma once
// The five header lines of a boundary file, each in braces, and the figures they carry:
//   { QORN Digitizer Version 3.0 (32-bit) }
//   { BDY file creation date: 13/12/2025 }
//   { BitMap image name: C:\Maps\Scan 1.bmp }
//   { BitMap calibration co-ordinates:    102 87 1630 1205 }
//   { Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t BoundaryHeaderLines = 5;

// The pixels of the calibration's SW and NE corners, as the statistics showed them.
struct HeaderPixelCorners {
    std::int64_t X0 = 0;
    std::int64_t Y0 = 0;
    std::int64_t X1 = 0;
    std::int64_t Y1 = 0;
};

// The map co-ordinates typed for the SW and NE corners, in the file's units.
struct HeaderMapCorners {
    double E0 = 0;
    double N0 = 0;
    double E1 = 0;
    double N1 = 0;
};

struct BoundaryFileHeader {
    // As in the file, without line ends.
    std::array<std::string, BoundaryHeaderLines> Lines;
    // From line 3; empty when that line is not of the form Save writes.
    std::string BitmapPath;
    // From lines 4 and 5; nothing when the line does not hold four figures of its kind (a file
    // saved before any calibration, or one edited by hand).
    std::optional<HeaderPixelCorners> PixelCorners;
    std::optional<HeaderMapCorners> MapCorners;
};

// A header line is in braces: "{" first, "}" last.
bool IsHeaderLine(std::string_view line);

// The fields of `lines`, which are header lines.
BoundaryFileHeader ReadBoundaryHeader(const std::array<std::string, BoundaryHeaderLines> &lines);
