// The recovery record "digtemp.rec": what it holds comes back exactly, its layout is the one
// documented, and damaged or foreign bytes are refused rather than half read.

#include "recovery/RecoveryRecord.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// Builds the record most rows start from, with each field set to a value that documentedLayout
// spells out byte by byte. CoordinateSystemDefinition, CalibrationSource and Figures are left at
// their defaults, so their lines are written empty.
RecoveryRecord Typical()
{
    RecoveryRecord record;
    record.BitmapPath = "/home/ann/maps/sheet 12.bmp";
    record.Picture = PictureIdentity{1700, 1300, 0x0123456789abcdefu};
    record.Calibrated = true;
    record.DegreeUnits = false;
    record.SWPixel = {102, 87};
    record.NEPixel = {1630, 1205};
    record.NWPixel = {101, 1206};
    record.SEPixel = {1631, 86};
    record.MapSW = {250.0, 300.0};
    record.MapNE = {280.5, 325.25};
    record.CalibratedAt = {0, 0};
    record.PenSize = 2;
    record.BoundaryFileName = "/home/ann/maps/sheet 12.bdy";
    record.Saved = false;
    record.SavedAt = {3, 41};
    record.View = {1, 4, {200, 150}};
    record.SavedEdits = 57;
    return record;
}

// Field by field, doubles by their bits, so -0.0 and NaN payloads count.
bool SameRecord(const RecoveryRecord &a, const RecoveryRecord &b)
{
    // Compares doubles by their 64-bit patterns. With ==, -0.0 would equal 0.0 and a NaN would
    // never equal itself, so the extremes rows could not be checked exactly.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    return a.BitmapPath == b.BitmapPath && a.Picture == b.Picture && a.Calibrated == b.Calibrated && a.DegreeUnits == b.DegreeUnits
        && a.SWPixel == b.SWPixel && a.NEPixel == b.NEPixel && a.NWPixel == b.NWPixel && a.SEPixel == b.SEPixel
        && bits(a.MapSW.E0) == bits(b.MapSW.E0) && bits(a.MapSW.N0) == bits(b.MapSW.N0)
        && bits(a.MapNE.E1) == bits(b.MapNE.E1) && bits(a.MapNE.N1) == bits(b.MapNE.N1)
        && a.CalibratedAt == b.CalibratedAt && a.PenSize == b.PenSize && a.BoundaryFileName == b.BoundaryFileName
        && a.Saved == b.Saved && a.SavedAt == b.SavedAt && a.View == b.View
        && a.CoordinateSystemDefinition == b.CoordinateSystemDefinition && a.CalibrationSource == b.CalibrationSource
        && a.SavedEdits == b.SavedEdits
        && a.Figures.has_value() == b.Figures.has_value()
        && (!a.Figures
            || (a.Figures->WidthSum == b.Figures->WidthSum && a.Figures->HeightSum == b.Figures->HeightSum
                && a.Figures->Upright == b.Figures->Upright && bits(a.Figures->dXdY) == bits(b.Figures->dXdY)
                && bits(a.Figures->dYdX) == bits(b.Figures->dYdX) && bits(a.Figures->XScale) == bits(b.Figures->XScale)
                && bits(a.Figures->YScale) == bits(b.Figures->YScale)));
}

// CRC-32 bit by bit, as zlib defines it: the test's own, not the code's table.
QByteArray ChecksumLine(const QByteArray &body)
{
    // Starts from all ones and is inverted again before printing. Each byte is folded in low bit
    // first, shifting right once per bit.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    // Printed in lower-case hex and padded to eight digits, so a sum such as 0xabcd is written
    // 0000abcd and the line always has the same width.
    return "Checksum=" + QByteArray::number(crc ^ 0xFFFFFFFFu, 16).rightJustified(8, '0') + "\n";
}

QByteArray Bytes(const std::string &text)
{
    // Takes the size from the std::string rather than from a terminator, so a path holding a NUL
    // byte is carried whole.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

// Lets RecoveryRecord be a QTest data column, filled with addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(RecoveryRecord)

class TestRecoveryRecord : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void documentedLayout();
    void earlierVersionRead();
    void everyTruncationRefused();
    void everyByteChangeRefused();
    void wellFormedButWrongRefused_data();
    void wellFormedButWrongRefused();
    void randomBytesRefused();
};

// Each row is one record to round-trip. The lambdas are called at once, so each row holds a
// finished record built from scratch or from Typical.
void TestRecoveryRecord::roundTrip_data()
{
    QTest::addColumn<RecoveryRecord>("record");
    QTest::newRow("typical") << Typical();
    QTest::newRow("just opened") << [] {
        // Only the path is set; every other field keeps its default value.
        RecoveryRecord record;
        record.BitmapPath = "map.bmp";
        return record;
    }();
    QTest::newRow("degrees, saved") << [] {
        RecoveryRecord record = Typical();
        record.DegreeUnits = true;
        record.MapSW = {-1.5, 51.25};
        record.MapNE = {-1.25, 51.5};
        record.Saved = true;
        // An empty boundary name is written as an empty field and must read back as empty.
        record.BoundaryFileName.clear();
        return record;
    }();
    QTest::newRow("picture not known") << [] {
        RecoveryRecord record = Typical();
        // With no picture identity, the Picture line has nothing after its equals sign, as
        // earlierVersionRead shows.
        record.Picture.reset();
        return record;
    }();
    QTest::newRow("extremes") << [] {
        RecoveryRecord record = Typical();
        // Width 1 is the smallest width accepted, since 0 is refused in wellFormedButWrongRefused.
        // A fingerprint with all 64 bits set fills all sixteen hex digits.
        record.Picture = PictureIdentity{1, std::numeric_limits<std::int32_t>::max(), ~std::uint64_t{0}};
        // Both ends of the 32-bit range are used; one past the maximum is refused as too large.
        record.SWPixel = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
        record.NEPixel = {-1, 0};
        // Negative zero and the smallest subnormal survive only because doubles are written as
        // their bits rather than as decimals.
        record.MapSW = {-0.0, std::numeric_limits<double>::denorm_min()};
        // The double one step above 0.1 has no short decimal spelling, so any decimal rounding in
        // the writer would show here.
        record.MapNE = {std::numeric_limits<double>::max(), std::nextafter(0.1, 1.0)};
        record.CalibratedAt = {std::numeric_limits<std::int64_t>::max(), 0};
        // 255 is the widest pen the reader takes; 256 is refused.
        record.PenSize = 255;
        record.SavedAt = {0, std::numeric_limits<std::int64_t>::max()};
        record.View = {32, 1, {std::numeric_limits<std::int32_t>::max(), 0}};
        return record;
    }();
    QTest::newRow("calibrated from the picture's georeferencing") << [] {
        RecoveryRecord record = Typical();
        record.CoordinateSystemDefinition = "EPSG:32633";
        record.CalibrationSource = "world file Scan 100%.tfw with Scan 100%.prj";
        // When present, Figures is written as seven space-separated values with a 0/1 flag third.
        // Six values, or a flag of 2, are refused.
        record.Figures = DerivedFigures{-7, std::numeric_limits<std::int32_t>::max(), false, -0.0,
                                         std::numeric_limits<double>::denorm_min(), 0.0254, -1e300};
        return record;
    }();
    QTest::newRow("a system given in full") << [] {
        RecoveryRecord record = Typical();
        // Quotes, brackets and commas in the definition must pass through unchanged.
        record.CoordinateSystemDefinition = "PROJCRS[\"unnamed\",BASEGEOGCRS[\"WGS 84\"],UNIT[\"km\",1000]]";
        return record;
    }();
    QTest::newRow("paths with every awkward byte") << [] {
        RecoveryRecord record = Typical();
        // The literal is split after \x7f so that the following e is not read as another hex
        // digit. The %41 must come back as those three characters, not as a decoded byte.
        record.BitmapPath = std::string("/tmp/a%41\nb\rc\td\x7f" "e%%\x01\x1f", 21) + "\xc3\xa9t\xc3\xa9.bmp";
        // The explicit length keeps the NUL byte. The tail looks like a further field line, which
        // the writer's escaping must keep inside the value.
        record.BoundaryFileName = std::string("x\0y", 3) + "=Saved=1 0 0\n";
        return record;
    }();
}

void TestRecoveryRecord::roundTrip()
{
    QFETCH(RecoveryRecord, record);
    const std::string text = SerialiseRecoveryRecord(record);
    const std::optional<RecoveryRecord> read = ParseRecoveryRecord(text);
    // A refusal here means the writer produced something its own reader rejects.
    QVERIFY(read);
    QVERIFY(SameRecord(*read, record));
    // Eighteen lines whatever the paths hold: no byte of them can break a line.
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 18);
    // Writing the read record again must give the same bytes. This shows the reader loses nothing
    // and that each record has a single spelling.
    QCOMPARE(SerialiseRecoveryRecord(*read), text);
}

// The layout as the user guide and RecoveryRecord.h describe it, checksum included.
void TestRecoveryRecord::documentedLayout()
{
    // Doubles appear as the 16 lower-case hex digits of their bits; for example, MapSW's 250.0 is
    // written as 406f400000000000. The three empty lines are the fields Typical leaves unset.
    const QByteArray expected = "QORN Digitizer recovery record 5\n"
                                "Bitmap=/home/ann/maps/sheet 12.bmp\n"
                                "Picture=1700 1300 0123456789abcdef\n"
                                "Calibrated=1\n"
                                "Units=Kilometres\n"
                                "Corners=102 87 1630 1205 101 1206 1631 86\n"
                                "MapSW=406f400000000000 4072c00000000000\n"
                                "MapNE=4071880000000000 4074540000000000\n"
                                "CalibratedAt=0 0\n"
                                "PenSize=2\n"
                                "BoundaryFile=/home/ann/maps/sheet 12.bdy\n"
                                "Saved=0 3 41\n"
                                "View=1 4 200 150\n"
                                "CoordinateSystem=\n"
                                "Source=\n"
                                "Figures=\n"
                                "SavedEdits=57\n";
    const QByteArray text = Bytes(SerialiseRecoveryRecord(Typical()));
    // The body and the checksum line are checked apart: a difference in the fields fails here, and
    // a wrong sum alone fails on the next check.
    QVERIFY(text.startsWith(expected));
    // CRC-32 of the lines before, as zlib computes it (checked with Python's zlib.crc32).
    QCOMPARE(text.mid(expected.size()), QByteArray("Checksum=7865a452\n"));
}

// A record of version 1, as the program wrote it before records named their picture, is read
// with every field it has; the picture is not known and the view is 1:1 at the top left.
// Written again, it is of the latest version. A record of version 2 has its picture too.
void TestRecoveryRecord::earlierVersionRead()
{
    // Version 1 has no Picture, View, CoordinateSystem, Source, Figures or SavedEdits lines. Its
    // other lines match the version 5 layout.
    const QByteArray version1 = "QORN Digitizer recovery record 1\n"
                                "Bitmap=/home/ann/maps/sheet 12.bmp\n"
                                "Calibrated=1\n"
                                "Units=Kilometres\n"
                                "Corners=102 87 1630 1205 101 1206 1631 86\n"
                                "MapSW=406f400000000000 4072c00000000000\n"
                                "MapNE=4071880000000000 4074540000000000\n"
                                "CalibratedAt=0 0\n"
                                "PenSize=2\n"
                                "BoundaryFile=/home/ann/maps/sheet 12.bdy\n"
                                "Saved=0 3 41\n"
                                // CRC-32 of the lines before (checked with Python's zlib.crc32).
                                "Checksum=721b0de4\n";
    const std::optional<RecoveryRecord> read = ParseRecoveryRecord(version1.toStdString());
    QVERIFY(read);
    // Each field that version 1 lacks is set to what the reader supplies: no picture, the default
    // view and no saved edits.
    RecoveryRecord expected = Typical();
    expected.Picture.reset();
    expected.View = RecordedView();
    expected.SavedEdits = 0;
    QVERIFY(SameRecord(*read, expected));
    const QByteArray written = Bytes(SerialiseRecoveryRecord(*read));
    // Writing the record again upgrades it to version 5, with an empty Picture line for the
    // unknown picture.
    QVERIFY(written.startsWith("QORN Digitizer recovery record 5\nBitmap=/home/ann/maps/sheet 12.bmp\nPicture=\n"
                               "Calibrated=1\n"));
    QVERIFY(written.contains("\nView=1 1 0 0\n"));

    // Versions before 5 had no edit log: none of its entries were saved.
    RecoveryRecord withoutEdits = Typical();
    withoutEdits.SavedEdits = 0;
    // The record is cut before SavedEdits, relabelled as version 4 and given a fresh sum from the
    // test's own CRC. To the reader, it is a genuine version 4 record.
    QByteArray version4 = Bytes(SerialiseRecoveryRecord(Typical()));
    version4 = version4.left(version4.indexOf("SavedEdits="));
    version4.replace("record 5\n", "record 4\n");
    const std::optional<RecoveryRecord> read4 = ParseRecoveryRecord((version4 + ChecksumLine(version4)).toStdString());
    QVERIFY(read4);
    QVERIFY(SameRecord(*read4, withoutEdits));

    QByteArray version3 = Bytes(SerialiseRecoveryRecord(Typical()));
    // Version 3 ends before the CoordinateSystem line, so Source, Figures and SavedEdits go with
    // it. Typical leaves those empty, so the record read back still matches withoutEdits.
    version3 = version3.left(version3.indexOf("CoordinateSystem="));
    version3.replace("record 5\n", "record 3\n");
    const std::optional<RecoveryRecord> read3 = ParseRecoveryRecord((version3 + ChecksumLine(version3)).toStdString());
    QVERIFY(read3);
    QVERIFY(SameRecord(*read3, withoutEdits));

    QByteArray version2 = Bytes(SerialiseRecoveryRecord(Typical()));
    // Version 2 ends before View, so the view read back is the default view.
    version2 = version2.left(version2.indexOf("View="));
    version2.replace("record 5\n", "record 2\n");
    const std::optional<RecoveryRecord> read2 = ParseRecoveryRecord((version2 + ChecksumLine(version2)).toStdString());
    QVERIFY(read2);
    expected = withoutEdits;
    expected.View = RecordedView();
    QVERIFY(SameRecord(*read2, expected));
    // A version 1 record with a picture line is no record of either version.
    QByteArray withPicture = version1.left(version1.indexOf("Checksum="));
    withPicture.replace("Calibrated=1\n", "Picture=1700 1300 0123456789abcdef\nCalibrated=1\n");
    QVERIFY(!ParseRecoveryRecord((withPicture + ChecksumLine(withPicture)).toStdString()));
}

void TestRecoveryRecord::everyTruncationRefused()
{
    const std::string text = SerialiseRecoveryRecord(Typical());
    // This covers every proper prefix, from the empty string to the record without its last
    // newline. The failure message names the length.
    for (std::size_t length = 0; length < text.size(); ++length)
        QVERIFY2(!ParseRecoveryRecord(std::string_view(text).substr(0, length)), qPrintable(QString::number(length)));
    // Any byte after the checksum line is refused, whether a stray newline or a whole second
    // record.
    QVERIFY(!ParseRecoveryRecord(text + "\n"));
    QVERIFY(!ParseRecoveryRecord(text + text));
}

// One byte changed anywhere, to anything: the checksum or the syntax catches it.
void TestRecoveryRecord::everyByteChangeRefused()
{
    const std::string text = SerialiseRecoveryRecord(Typical());
    int refused = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The add goes through unsigned char, so it wraps mod 256 and 0xff amounts to subtracting
        // one. No delta is 0 mod 256, so the byte always changes.
        for (int delta : {1, 2, 0x20, 0x80, 0xff}) {
            std::string changed = text;
            changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) + delta);
            QVERIFY2(!ParseRecoveryRecord(changed), qPrintable(QString("byte %1 + %2").arg(at).arg(delta)));
            ++refused;
        }
    }
    // This guards against the loops running over an empty text; with about five changes per byte,
    // a normal record gives far more than 1000.
    QVERIFY(refused > 1000);
}

// Records whose checksum is right but whose fields are not as written: refused too, so no
// other spelling of a record is ever taken for one.
void TestRecoveryRecord::wellFormedButWrongRefused_data()
{
    // Each row replaces every occurrence of from with to in the body, and the checksum is then
    // made again by the test.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("later version") << QByteArray("record 5\n") << QByteArray("record 6\n");
    // Versions 1 to 4 each lack a line that a version 5 body carries, so relabelling alone must
    // cause refusal.
    QTest::newRow("version 1 with a picture line") << QByteArray("record 5\n") << QByteArray("record 1\n");
    QTest::newRow("version 2 with a view line") << QByteArray("record 5\n") << QByteArray("record 2\n");
    QTest::newRow("version 3 with a system line") << QByteArray("record 5\n") << QByteArray("record 3\n");
    QTest::newRow("version 4 with an edits line") << QByteArray("record 5\n") << QByteArray("record 4\n");
    // The version number, like other numbers, must have no leading zero.
    QTest::newRow("version with a leading zero") << QByteArray("record 5\n") << QByteArray("record 05\n");
    QTest::newRow("edits negative") << QByteArray("SavedEdits=57") << QByteArray("SavedEdits=-57");
    QTest::newRow("edits with a sign") << QByteArray("SavedEdits=57") << QByteArray("SavedEdits=+57");
    // Only six of the seven Figures values are given.
    QTest::newRow("figures short of one") << QByteArray("Figures=\n") << QByteArray("Figures=1 1 1 0000000000000000 0000000000000000 0000000000000000\n");
    QTest::newRow("figures with a bad flag") << QByteArray("Figures=\n") << QByteArray("Figures=1 1 2 0000000000000000 0000000000000000 0000000000000000 0000000000000000\n");
    QTest::newRow("view zoomed in and out") << QByteArray("View=1 4") << QByteArray("View=2 4");
    QTest::newRow("view of no zoom") << QByteArray("View=1 4") << QByteArray("View=0 4");
    QTest::newRow("view left of the picture") << QByteArray("View=1 4 200") << QByteArray("View=1 4 -200");
    QTest::newRow("view without its top") << QByteArray("View=1 4 200 150") << QByteArray("View=1 4 200");
    QTest::newRow("picture without fingerprint") << QByteArray("Picture=1700 1300 0123456789abcdef")
                                                 << QByteArray("Picture=1700 1300");
    QTest::newRow("picture of no width") << QByteArray("Picture=1700") << QByteArray("Picture=0");
    // The surrounding spaces tie the match to the Picture line's height.
    QTest::newRow("picture of negative height") << QByteArray(" 1300 ") << QByteArray(" -1300 ");
    QTest::newRow("short fingerprint") << QByteArray("0123456789abcdef") << QByteArray("0123456789abcde");
    QTest::newRow("upper-case fingerprint") << QByteArray("0123456789abcdef") << QByteArray("0123456789ABCDEF");
    QTest::newRow("units") << QByteArray("Units=Kilometres") << QByteArray("Units=Miles");
    QTest::newRow("flag") << QByteArray("Calibrated=1") << QByteArray("Calibrated=2");
    QTest::newRow("leading zero") << QByteArray("Corners=102") << QByteArray("Corners=0102");
    QTest::newRow("plus sign") << QByteArray("Corners=102") << QByteArray("Corners=+102");
    // This cuts the Corners line's last value, leaving seven.
    QTest::newRow("seven corners") << QByteArray(" 1631 86\n") << QByteArray(" 1631\n");
    QTest::newRow("two spaces") << QByteArray("102 87") << QByteArray("102  87");
    // This is one more than the largest 32-bit signed value.
    QTest::newRow("pixel too large") << QByteArray("Corners=102") << QByteArray("Corners=2147483648");
    // This prefix occurs only in MapSW's first double.
    QTest::newRow("upper-case hex") << QByteArray("406f4") << QByteArray("406F4");
    QTest::newRow("short double") << QByteArray("406f400000000000") << QByteArray("406f40000000000");
    QTest::newRow("pen too wide") << QByteArray("PenSize=2") << QByteArray("PenSize=256");
    QTest::newRow("negative moment") << QByteArray("Saved=0 3 41") << QByteArray("Saved=0 -3 41");
    // The lines must come in their fixed order.
    QTest::newRow("lines swapped") << QByteArray("Calibrated=1\nUnits=Kilometres\n")
                                   << QByteArray("Units=Kilometres\nCalibrated=1\n");
    // An escape is refused when it is not needed, as for a space or a letter, and when it uses
    // lower-case hex.
    QTest::newRow("bad escape") << QByteArray("sheet 12.bmp") << QByteArray("sheet%2012.bmp");
    QTest::newRow("lower-case escape") << QByteArray("sheet 12.bmp") << QByteArray("sheet%0a12.bmp");
    QTest::newRow("needless escape") << QByteArray("sheet 12.bmp") << QByteArray("sheet%4112.bmp");
    QTest::newRow("raw tab") << QByteArray("sheet 12.bmp") << QByteArray("sheet\t12.bmp");
    // Only a bare newline ends a line.
    QTest::newRow("CRLF") << QByteArray("PenSize=2\n") << QByteArray("PenSize=2\r\n");
}

void TestRecoveryRecord::wellFormedButWrongRefused()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray text = Bytes(SerialiseRecoveryRecord(Typical()));
    // The body is everything before the checksum line, so each row can be resummed after it is
    // changed.
    const QByteArray body = text.left(text.lastIndexOf("Checksum="));
    // The unchanged body with its sum made by the test's own CRC is read: the refusal below
    // is the change's, not the sum's.
    QVERIFY(ParseRecoveryRecord((body + ChecksumLine(body)).toStdString()));
    // A row whose from no longer occurs in the body fails here, naming the stale row, rather than
    // leaving the change a no-op.
    QVERIFY(body.contains(from));
    QByteArray changed = body;
    changed.replace(from, to);
    QVERIFY(!ParseRecoveryRecord((changed + ChecksumLine(changed)).toStdString()));
}

void TestRecoveryRecord::randomBytesRefused()
{
    // The fixed seed makes the same 3000 inputs appear on every run, so a failure can be
    // reproduced.
    std::mt19937 random(11);
    const std::string text = SerialiseRecoveryRecord(Typical());
    for (int i = 0; i < 3000; ++i) {
        // The length runs from 0 to 399, so an empty input is among those tried.
        std::string bytes(static_cast<std::size_t>(random() % 400), '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        // Half of them start as a record does, to get past the first line.
        if (i % 2 == 0)
            bytes = text.substr(0, random() % text.size()) + bytes;
        QVERIFY(!ParseRecoveryRecord(bytes));
    }
}

// No QApplication is created, because these tests use no widgets or event loop.
QTEST_APPLESS_MAIN(TestRecoveryRecord)
#include "tst_recoveryrecord.moc"
