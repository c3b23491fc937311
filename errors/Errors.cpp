/*
 * Builds the messages of the program's error classes and maps system error numbers onto the
 * program's own input/output numbers. FromErrno inspects the file's directory to tell a missing
 * file from a bad path. StoreChecked narrows extended-precision results and raises an error
 * instead of storing NaN or infinity. ErrorBoxText tidies the final punctuation of a message.
 */
#include "errors/Errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

std::string FloatingPointMessage(FloatingPointError::Kind kind)
{
    switch (kind) {
    case FloatingPointError::Kind::Overflow:
        return "Floating point overflow";
    case FloatingPointError::Kind::Invalid:
        return "Invalid floating point operation";
    case FloatingPointError::Kind::DivisionByZero:
        return "Floating point division by zero";
    }
    // Reached only for a value outside the three named kinds.
    return "Floating point error";
}

std::string PlainText(int number)
{
    char text[32];
    // Thirty-two bytes hold "I/O error " and any int.
    std::snprintf(text, sizeof text, "I/O error %d", number);
    return text;
}

// Tells whether ENOENT concerns the file itself or its directory. For "/tmp/x.dat" it checks
// "/tmp"; for "/x.dat" (slash at 0) it checks "/".
bool DirectoryOfExists(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true; // relative to the current directory, which exists
    const std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

InOutError::InOutError(int number)
    : DigitizerError(MessageFor(number))
    , number_(number)
{
}

// Lets FromErrno keep a system number together with its plain text.
InOutError::InOutError(int number, const std::string &message)
    : DigitizerError(message)
    , number_(number)
{
}

std::string InOutError::MessageFor(int number)
{
    switch (number) {
    case InOut::FileNotFound:
        return "File not found";
    case InOut::InvalidFilename:
        return "Invalid filename";
    case InOut::TooManyOpenFiles:
        return "Too many open files";
    case InOut::AccessDenied:
        return "File access denied";
    case InOut::ReadBeyondEnd:
        return "Read beyond end of file";
    case InOut::DiskFull:
        return "Disk full";
    case InOut::InvalidNumericInput:
        return "Invalid numeric input";
    default:
        // Also covers numbers the file layer defines but this switch omits: 103 gives "I/O error
        // 103".
        return PlainText(number);
    }
}

InOutError InOutError::FromErrno(int error, const std::string &path)
{
    switch (error) {
    case ENOENT:
        // An empty path, or a directory that exists, means the file is missing (2); a missing
        // directory means the name itself is bad (3).
        return InOutError(path.empty() || DirectoryOfExists(path) ? InOut::FileNotFound
                                                                  : InOut::InvalidFilename);
    case ENOTDIR:
    case ENAMETOOLONG:
        return InOutError(InOut::InvalidFilename);
    case EMFILE:
    case ENFILE:
        return InOutError(InOut::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a folder where a file is expected cannot be opened as one
        return InOutError(InOut::AccessDenied);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return InOutError(InOut::DiskFull);
    default:
        // Some system numbers coincide with the file layer's own (EIO is 5): those keep the
        // plain "I/O error n" text rather than borrow a message that would mislead.
        return InOutError(error, PlainText(error));
    }
}

FloatingPointError::FloatingPointError(Kind kind)
    : DigitizerError(FloatingPointMessage(kind))
    , kind_(kind)
{
}

double StoreChecked(long double value)
{
    // NaN is tested before narrowing; a long double NaN stays NaN as a double either way.
    if (std::isnan(value))
        throw FloatingPointError(FloatingPointError::Kind::Invalid);
    const double stored = static_cast<double>(value);
    // Tested after narrowing, so a finite long double beyond the double range, which rounds to
    // infinity here, also raises Overflow.
    if (std::isinf(stored))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return stored;
}

std::string ErrorBoxText(const std::string &message)
{
    // Compared as unsigned so bytes above 127 count as after "."; letters and digits gain a full
    // stop, while "!" and ")" do not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}
