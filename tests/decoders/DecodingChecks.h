#pragma once
// Checks the TIFF, PNG and JPEG decoder tests share: a decoding twice into differently filled
// pictures (a byte left unwritten shows), refusals with the program's own errors only, and
// damaged copies of a good file (cuts and byte flips).

#include "decoders/PictureDifference.h"
#include "errors/Errors.h"
#include "picture/Picture.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <random>

// One decoding: the picture, or the message it was refused with. Any exception other than the
// program's own escapes and fails the test.
struct Decoding {
    std::optional<Picture> Opened;
    QString Refusal;
};

template <typename Decode>
Decoding Attempt(const Decode &decode)
{
    Decoding decoding;
    try {
        decoding.Opened = decode();
    } catch (const PictureError &error) {
        decoding.Refusal = QString::fromStdString(error.what());
    } catch (const InOutError &error) {
        decoding.Refusal = QString::fromStdString(error.what());
    }
    return decoding;
}

// Decodes twice, into pictures filled with 0x00 and with 0xff before the decoder writes; empty
// when both agree in every byte and pixel (or in the refusal), else why not. `first` gets the
// first decoding.
template <typename Decode>
QString DecodeTwice(const Decode &decode, Decoding *first)
{
    Picture::FillNewPicturesForTesting(0x00);
    Decoding zeros = Attempt(decode);
    Picture::FillNewPicturesForTesting(0xff);
    const Decoding ones = Attempt(decode);
    Picture::FillNewPicturesForTesting(std::nullopt);
    QString why;
    if (zeros.Opened.has_value() != ones.Opened.has_value() || zeros.Refusal != ones.Refusal)
        why = QStringLiteral("decoded differently into differently filled pictures");
    else if (zeros.Opened)
        why = PictureDifference(*zeros.Opened, *ones.Opened);
    *first = std::move(zeros);
    return why;
}

// A copy of `file` with one to three bytes set to other values, or cut short; `what` says how.
inline QByteArray Damaged(const QByteArray &file, std::mt19937 &random, QString *what)
{
    QByteArray damaged = file;
    const auto below = [&random](qsizetype bound) { return qsizetype(random() % std::uint32_t(bound)); };
    what->clear();
    if (below(4) == 0) {
        const qsizetype length = below(damaged.size());
        damaged.truncate(length);
        *what = QStringLiteral("cut to %1 bytes").arg(length);
        return damaged;
    }
    const int changes = 1 + int(below(3));
    for (int change = 0; change < changes; ++change) {
        // Mostly in the first bytes, where the headers are.
        const qsizetype at = below(2) == 0 ? below(std::min<qsizetype>(200, damaged.size())) : below(damaged.size());
        const int values[] = {0, 1, 0x7f, 0xff, int(random() & 0xff), damaged[at] ^ (1 << (random() & 7))};
        const int value = values[below(6)] & 0xff;
        damaged[at] = char(value);
        *what += QStringLiteral(" byte %1 = %2;").arg(at).arg(value);
    }
    return damaged;
}

// `trials` damaged copies of `seed`, each decoded twice: each must be refused with the program's
// own errors, or open the same way whatever the picture's memory held, as a picture no larger
// than a small file can justify. Empty, or what went wrong with which copy.
template <typename DecodeBytes>
QString DamageFault(const QByteArray &seed, int trials, std::mt19937 &random, const DecodeBytes &decodeBytes)
{
    constexpr std::size_t LargestPicture = std::size_t(8) << 20;
    for (int trial = 0; trial < trials; ++trial) {
        QString what;
        const QByteArray damaged = Damaged(seed, random, &what);
        Decoding decoding;
        const QString why = DecodeTwice([&] { return decodeBytes(damaged); }, &decoding);
        if (!why.isEmpty())
            return what + ": " + why;
        if (!decoding.Opened && decoding.Refusal.isEmpty())
            return what + ": refused without a message";
        if (decoding.Opened && decoding.Opened->ByteSize() > LargestPicture)
            return what + QStringLiteral(": a picture of %1 bytes").arg(decoding.Opened->ByteSize());
    }
    return {};
}
