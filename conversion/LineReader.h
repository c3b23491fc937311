#pragma once
// The lines of a text file read through one buffer of fixed size, however large the file: a
// boundary file of a million points is never in memory as a whole. Lines end in LF or CR LF,
// either in the same file; the last line may lack its end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LineReader {
public:
    // Longer lines are refused: no line the program writes comes near it, and a file without
    // line ends (a picture named by mistake) must not be read into memory whole.
    static constexpr std::size_t LineLimit = 64 * 1024;

    // Reads `descriptor` (not owned) from where it stands; `path` names it in errors.
    LineReader(int descriptor, std::string path);

    // The next line without its line end, valid until the next call; nothing at the end of the
    // file. Raises InOutError when the file cannot be read, BoundaryFileError for a line over
    // LineLimit.
    std::optional<std::string_view> Next();
    // The number of the line Next last gave, counted from 1; 0 before the first.
    std::int64_t LineNumber() const { return lineNumber_; }

    // Back to the first line.
    void Rewind();
    // Gives the buffer back until the next read: a conversion holds many files open, and
    // reads one at a time.
    void Release();

private:
    bool Fill();

    int descriptor_;
    std::string path_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool endOfFile_ = false;
    std::int64_t lineNumber_ = 0;
};
