// Pixel rows shown straight from a mapped file: the bytes read back, and a file cut short or
// rewritten while it is mapped never ends the program; the lost part reads as zeros.

#include "decoders/BmpDecoder.h"
#include "picture/FileMapping.h"
#include "picture/PictureImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray Pattern(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + i / 4096) % 251 + 1); // never zero
    return bytes;
}

class OpenFile {
public:
    explicit OpenFile(const QString &path)
        : descriptor_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~OpenFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

} // namespace

class TestFileMapping : public QObject {
    Q_OBJECT
private slots:
    void readsTheBytesFromAnyOffset_data();
    void readsTheBytesFromAnyOffset();
    void fileCutShortReadsAsZeros();
    void pictureOfAFileCutShortStillPaints();
};

void TestFileMapping::readsTheBytesFromAnyOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::newRow("from the start") << 0 << 100000;
    QTest::newRow("from inside a page") << 1078 << 90000;
    QTest::newRow("from a page boundary") << 8192 << 4096;
    QTest::newRow("to the last byte") << 54 << 99946;
}

void TestFileMapping::readsTheBytesFromAnyOffset()
{
    QFETCH(int, offset);
    QFETCH(int, length);
    QTemporaryDir folder;
    const QByteArray bytes = Pattern(100000);
    QFile file(folder.filePath("rows"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const OpenFile opened(file.fileName());
    const auto mapping = FileMapping::Map(opened.Get(), std::uint64_t(offset), std::size_t(length));
    QVERIFY(mapping != nullptr);
    QCOMPARE(mapping->Length(), std::size_t(length));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(mapping->Data()), length),
             bytes.mid(offset, length));
}

void TestFileMapping::fileCutShortReadsAsZeros()
{
    QTemporaryDir folder;
    const int length = 64 * 4096;
    const QByteArray bytes = Pattern(length);
    QFile file(folder.filePath("rows"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const OpenFile opened(file.fileName());
    const auto mapping = FileMapping::Map(opened.Get(), 100, std::size_t(length - 100));
    QVERIFY(mapping != nullptr);
    // Another program cuts the file to ten pages, and a second mapping comes and goes.
    QVERIFY(::truncate(QFile::encodeName(file.fileName()).constData(), 10 * 4096) == 0);
    { const auto other = FileMapping::Map(opened.Get(), 0, 4096); }

    const auto *data = mapping->Data();
    for (int i = 0; i < length - 100; ++i) {
        const char expected = 100 + i < 10 * 4096 ? bytes[100 + i] : '\0';
        if (char(data[i]) != expected)
            QFAIL(qPrintable(QString("byte %1 reads %2").arg(100 + i).arg(int(data[i]))));
    }
}

// A bitmap whose file is cut short while it is shown paints, the lost rows as palette index 0.
void TestFileMapping::pictureOfAFileCutShortStillPaints()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("sheet.bmp");
    QImage sheet(2000, 1000, QImage::Format_Indexed8);
    sheet.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    sheet.fill(1);
    QVERIFY(sheet.save(path, "BMP"));

    const Picture picture = ReadBmpFile(QFile::encodeName(path).toStdString());
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 4096) == 0);
    const QImage shown = PictureToImage(picture);
    QCOMPARE(shown.size(), QSize(2000, 1000));
    // Bottom-up rows: the bottom survives at the start of the file, the top reads as index 0.
    QCOMPARE(shown.pixel(0, 999), qRgb(200, 100, 50));
    QCOMPARE(shown.pixel(1999, 0), qRgb(10, 20, 30));
}

QTEST_GUILESS_MAIN(TestFileMapping)
#include "tst_filemapping.moc"
