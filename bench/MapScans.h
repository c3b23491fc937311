#pragma once
// Map-like scans for the benchmarks: paper with scan grain, woodland and water tints, contour
// lines, roads and a kilometre grid. Every byte of a bitmap is written here, headers and
// run-length codes included, so each kind is exactly the kind it names whatever Qt would write;
// the TIFF and PNG scans of the same map are written with libtiff and libpng.

#include <cstdint>
#include <string>
#include <vector>

enum class ScanKind : std::uint8_t {
    Rgb24,    // 24-bit blue-green-red
    Rgb32,    // 32-bit words, no compression
    Palette8, // 8-bit palette indices
    Rle8,     // the same picture as Palette8, run-length encoded
    Palette4, // 4-bit palette indices
    Rle4,     // the same picture as Palette4, run-length encoded
    Mono1,    // 1-bit black and white, an A0 sheet at 600 dpi
    TiffG4,   // the A0 sheet as a 1-bit TIFF in one strip of CCITT G4, min-is-white
    TiffLzw,  // 24-bit RGB TIFF, LZW in strips of 16 rows
    Png24,    // 24-bit RGB PNG
};

struct ScanKindInfo {
    ScanKind Kind;
    const char *Name;  // as given on the command line: "rgb24", "rle8"...
    const char *Label; // as printed in the table
    int Width;
    int Height;
    int BitsPerPixel;
    bool RunLength;
    const char *Extension = ".bmp";
    // Compressed by a library (TIFF, PNG): measured against that library's own plain decoding.
    bool LibraryCompressed() const { return Kind == ScanKind::TiffG4 || Kind == ScanKind::TiffLzw || Kind == ScanKind::Png24; }
};

// Every kind, in the order the table lists them, at the size the benchmarks use.
const std::vector<ScanKindInfo> &ScanKinds();
// The kind named `name`; raises std::runtime_error for an unknown name.
const ScanKindInfo &ScanKindNamed(const std::string &name);

// Writes the scan of `kind` at `width` x `height` (0: the kind's own size) to `path`;
// returns the file's size. Raises std::runtime_error when the file cannot be written.
std::uint64_t WriteMapScan(ScanKind kind, const std::string &path, int width = 0, int height = 0);

// The size of the picture at its own depth: its rows padded to 32-bit words, no header.
std::uint64_t OwnDepthBytes(const ScanKindInfo &info);
