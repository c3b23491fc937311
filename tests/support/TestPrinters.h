/*
 * Lets QCOMPARE failures print std::string, PixelPosition and JournalRecord values; each toString
 * builds the text and returns a qstrdup copy, which QTest frees after printing.
 */
#pragma once
// Readable failure messages for the program's own types in QCOMPARE.

#include "app/DigitizerState.h"
#include "digitizing/JournalRecord.h"

#include <QByteArray>
#include <QtTest>

#include <string>

namespace QTest {

template <>
inline char *toString(const std::string &text)
{
    return qstrdup(text.c_str());
}

template <>
inline char *toString(const PixelPosition &pixel)
{
    return qstrdup(QByteArray("(" + QByteArray::number(pixel.X) + ", " + QByteArray::number(pixel.Y) + ")")
                       .constData());
}

template <>
inline char *toString(const JournalRecord &record)
{
    // MapX and MapY print with 17 significant digits, enough to tell any two distinct doubles
    // apart, so a comparison failing on the last bit still shows differing text.
    return qstrdup(QByteArray("{" + QByteArray::number(record.StartFlag) + ", "
                              + QByteArray::number(record.PixelX) + ", "
                              + QByteArray::number(record.PixelY) + ", "
                              + QByteArray::number(record.MapX, 'g', 17) + ", "
                              + QByteArray::number(record.MapY, 'g', 17) + "}")
                       .constData());
}

} // namespace QTest
