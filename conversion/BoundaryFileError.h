#pragma once
// A boundary file that is not as Save writes it: "<file>:<line number>: <what is wrong>", the
// form compilers use, so an editor jumps to the line.

#include "errors/Errors.h"

#include <cstdint>
#include <string>
#include <string_view>

class BoundaryFileError : public DigitizerError {
public:
    BoundaryFileError(const std::string &file, std::int64_t line, const std::string &problem)
        : DigitizerError(file + ":" + std::to_string(line) + ": " + problem)
        , file_(file)
        , line_(line)
    {
    }

    const std::string &File() const { return file_; }
    std::int64_t Line() const { return line_; }

private:
    std::string file_;
    std::int64_t line_;
};

// A line as a message quotes it: at most 40 characters, control characters as "?", so that a
// binary file named by mistake gives a readable message.
std::string QuotedLine(std::string_view line);
