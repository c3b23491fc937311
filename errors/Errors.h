#pragma once
// The program's error family. Errors are raised, never returned; each handler runs inside one
// guard (RunGuarded) that shows the message in the error box and then waits for the next event.

#include <stdexcept>
#include <string>

// Base of everything a handler may raise for the user to read.
class DigitizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input/output error carrying its number: an operating-system error number, or 100 to 106
// for the file layer's own conditions (100 read beyond end of file, 101 disk full,
// 103 file not open, 106 invalid numeric input).
class InOutError : public DigitizerError {
public:
    explicit InOutError(int number);
    int Number() const { return number_; }

    // Maps a Linux errno from an operation on `path` onto the program's numbering:
    // ENOENT on the file 2, a missing directory 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5,
    // ENOSPC, EFBIG and EDQUOT 101 (no room, or the file may grow no further: to the user a
    // full disk), anything else its own number.
    static InOutError FromErrno(int error, const std::string &path = {});

    static std::string MessageFor(int number);

private:
    InOutError(int number, const std::string &message);

    int number_;
};

// The input/output numbers the file layer raises of its own.
namespace InOut {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int InvalidNumericInput = 106;
}

// Something other than a regular file (a pipe, a device, a socket) under the name of a file the
// program reads or replaces: "<file name> is not a regular file".
class NotRegularFileError : public DigitizerError {
public:
    explicit NotRegularFileError(const std::string &fileName)
        : DigitizerError(fileName + " is not a regular file")
    {
    }
};

// A picture that cannot be loaded ("Bitmap image is not valid", an unknown extension...).
class PictureError : public DigitizerError {
public:
    using DigitizerError::DigitizerError;
};

// Overflow, invalid operation or division by zero in map arithmetic.
class FloatingPointError : public DigitizerError {
public:
    enum class Kind { Overflow, Invalid, DivisionByZero };
    explicit FloatingPointError(Kind kind);
    Kind Fault() const { return kind_; }

private:
    Kind kind_;
};

// Rounds an extended-precision result to the 64-bit value it is stored as, raising a
// floating-point error instead of storing an infinity or a NaN.
double StoreChecked(long double value);

// The text of the error box: the message, with a full stop appended when its last character
// sorts after ".".
std::string ErrorBoxText(const std::string &message);
