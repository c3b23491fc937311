#pragma once
// Whole files as bytes, for tests that write a file by hand and compare what a command left.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace FileBytes {

// Replaces the file's contents with `bytes`; false when that could not be done.
inline bool Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file's contents, or nothing when it cannot be read.
inline QByteArray Get(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace FileBytes
