// The settings file: reading it as the profile functions do, writing one key and nothing else.

#include "errors/Errors.h"
#include "settings/IniFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long Absent = -999; // a default no row's value can produce

using FileBytes::Get;
using FileBytes::Put;

// Lists every entry of the folder, hidden and system ones included, so temporary files whose names
// begin with a dot are seen. It leaves out "." and ".." and sorts by name, so two listings of the
// same entries compare equal.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The message the write failed with, or nothing when it did not fail.
std::optional<QString> WriteError(const QString &path, long value)
{
    // The IniFile is built inside the try, so a DigitizerError thrown by its constructor is caught
    // as well as one from WriteInteger. Any other exception type leaves this function and fails
    // the test that called it.
    try {
        IniFile file(path.toStdString());
        file.WriteInteger("Settings", "DigPenSize", value);
    } catch (const DigitizerError &error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

// Reads the process umask without keeping a change: umask(0) returns the current mask while
// setting it to zero, and the second call puts the returned mask back. For a mask of 022,
// newFileFollowsUmask then expects 0666 & ~022 = 0644.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
    // saved_ records whether the variable was set at all, not only its value, so a variable that
    // was unset before is unset again afterwards rather than left as an empty string.
    ScopedEnvironment(const char *name, std::optional<QByteArray> value)
        : name_(name)
        , saved_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(saved_); }
    // Copying is deleted so exactly one destructor restores the saved value.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    // An empty optional unsets the variable, while a present one, even an empty byte array, sets
    // it; that is how the "config home empty" row differs from "config home unset".
    void Apply(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char *name_;
    std::optional<QByteArray> saved_;
};

// The three ways writeFailures makes a write fail: a plain file where the settings folder should
// be, a folder where the settings file should be, and a file size limit lower than the rewritten
// file.
enum class Failure { FolderIsAFile, FileIsAFolder, FileSizeLimit };

} // namespace

// Registers Failure with Qt's meta-type system, which QTest::addColumn<Failure> and QFETCH need to
// hold it in a data row.
Q_DECLARE_METATYPE(Failure)

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // Every row reads the same section and key with Absent as the default, so a row expecting
    // absent passes only when the lookup finds no usable value.
    void readInteger_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qlonglong>("expected");
        // Held as qlonglong, like the 5LL literals, so each value streamed into a row has the
        // column's exact type.
        const qlonglong absent = Absent;
        QTest::newRow("no file") << false << QByteArray() << absent;
        QTest::newRow("empty file") << true << QByteArray("") << absent;
        QTest::newRow("plain") << true << QByteArray("[Settings]\nDigPenSize=5\n") << 5LL;
        // Section and key names match without regard to case, and blanks and tabs around them and
        // around the value are trimmed.
        QTest::newRow("names ignore case") << true << QByteArray("[sETTINGS]\ndigpensize=5\n") << 5LL;
        QTest::newRow("blanks around names and values")
            << true << QByteArray("  [ Settings ]\t\n \t DigPenSize \t=  7 \t\n") << 7LL;
        QTest::newRow("CR LF line ends") << true << QByteArray("[Settings]\r\nDigPenSize=9\r\n") << 9LL;
        QTest::newRow("last line without line end") << true << QByteArray("[Settings]\nDigPenSize=6") << 6LL;
        QTest::newRow("cut after the CR") << true << QByteArray("[Settings]\r\nDigPenSize=6\r") << 6LL;
        // A CR without LF ends the value but not the line: here the value is 6 and "wide" is
        // ignored.
        QTest::newRow("lone CR ends the value") << true << QByteArray("[Settings]\nDigPenSize=6\rwide\n") << 6LL;
        // The value ends at the CR and is empty, so it is not a number and the default comes back.
        QTest::newRow("lone CR before the value") << true << QByteArray("[Settings]\nDigPenSize=\r6\n") << absent;
        // Everything from X= up to the LF is one line whose key is X, so the DigPenSize text
        // behind the CR is never seen as a key.
        QTest::newRow("lone CR does not end the line")
            << true << QByteArray("[Settings]\nX=1\rDigPenSize=6\n") << absent;
        // The three bytes before the header are skipped, so the first line is still read as the
        // Settings header.
        QTest::newRow("byte order mark") << true << QByteArray("\xEF\xBB\xBF[Settings]\nDigPenSize=8\n") << 8LL;
        // Text after the closing bracket does not stop the line from being a header.
        QTest::newRow("text after the header") << true << QByteArray("[Settings] ; pen\nDigPenSize=4\n") << 4LL;
        // Only the key in the Settings section counts: the same key in [A] before it and in [B]
        // after it is passed over. The comment and blank line inside the section do not end it,
        // giving 3.
        QTest::newRow("among other keys and sections")
            << true << QByteArray("[A]\nDigPenSize=1\n[Settings]\nX=2\n; note\n\nDigPenSize=3\nY=4\n[B]\nDigPenSize=5\n")
            << 3LL;
        QTest::newRow("key only in another section") << true << QByteArray("[Other]\nDigPenSize=5\n") << absent;
        QTest::newRow("key before any section") << true << QByteArray("DigPenSize=5\n[Settings]\nX=1\n") << absent;
        QTest::newRow("key after the section ended") << true << QByteArray("[Settings]\n[Other]\nDigPenSize=5\n") << absent;
        QTest::newRow("section missing") << true << QByteArray("[Other]\nX=1\n") << absent;
        QTest::newRow("key missing") << true << QByteArray("[Settings]\nPenSize=5\n") << absent;
        QTest::newRow("similar key name") << true << QByteArray("[Settings]\nDig PenSize=5\n") << absent;
        QTest::newRow("commented out") << true << QByteArray("[Settings]\n;DigPenSize=5\n") << absent;
        QTest::newRow("key without equals") << true << QByteArray("[Settings]\nDigPenSize\n") << absent;
        // Key names match without regard to case, so the second line is a duplicate and the first
        // one wins.
        QTest::newRow("first of duplicate keys") << true << QByteArray("[Settings]\nDigPenSize=3\ndigpensize=4\n") << 3LL;
        QTest::newRow("first of duplicate sections")
            << true << QByteArray("[Settings]\nDigPenSize=3\n[Settings]\nDigPenSize=4\n") << 3LL;
        // A second header with the same name is not merged into the first: the key under it is not
        // found, so lookup stays within the first section.
        QTest::newRow("only the first duplicate section counts")
            << true << QByteArray("[Settings]\nX=1\n[Settings]\nDigPenSize=4\n") << absent;
    }
    void readInteger()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, contents);
        QFETCH(qlonglong, expected);
        // Each row gets its own empty temporary folder, removed when the function returns, so no
        // row sees a file left by another.
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, contents));
        // The object is const, so ReadInteger works on a const IniFile; the file need not exist
        // when it is built, as the no-file row shows.
        const IniFile file(path.toStdString());
        QCOMPARE(qlonglong(file.ReadInteger("Settings", "DigPenSize", Absent)), expected);
        QCOMPARE(Get(path), contents); // reading never changes the file
    }

    // Each value is written between a blank and a CR LF, so every row also checks that these are
    // trimmed before the number is parsed.
    void valueSyntax_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qlonglong>("expected");
        const qlonglong absent = Absent;
        QTest::newRow("plus sign") << QByteArray("+5") << 5LL;
        QTest::newRow("minus sign") << QByteArray("-1") << -1LL;
        QTest::newRow("leading zeros") << QByteArray("007") << 7LL;
        QTest::newRow("minus zero") << QByteArray("-0") << 0LL;
        QTest::newRow("dollar hex") << QByteArray("$A") << 10LL;
        QTest::newRow("dollar hex lower case") << QByteArray("$ff") << 255LL;
        QTest::newRow("0x hex") << QByteArray("0xA") << 10LL;
        QTest::newRow("0X hex") << QByteArray("0XA") << 10LL;
        QTest::newRow("signed hex") << QByteArray("-$A") << -10LL;
        QTest::newRow("plus 0x hex") << QByteArray("+0x10") << 16LL;
        // Decimal values must fit a signed 32-bit integer: 2147483647 and -2147483648 are the ends
        // of that range, and one past either end is refused.
        QTest::newRow("largest decimal") << QByteArray("2147483647") << 2147483647LL;
        QTest::newRow("smallest decimal") << QByteArray("-2147483648") << -2147483648LL;
        // Hex digits are taken as an unsigned 32-bit pattern and then read as signed: FFFFFFFF
        // gives -1 and 80000000 gives -2147483648. Extra leading zeros are allowed, as
        // $0000000000FF shows, but a ninth significant digit is refused.
        QTest::newRow("hex is a 32-bit pattern") << QByteArray("$FFFFFFFF") << -1LL;
        QTest::newRow("hex sign bit") << QByteArray("0x80000000") << -2147483648LL;
        QTest::newRow("hex leading zeros") << QByteArray("$0000000000FF") << 255LL;
        QTest::newRow("decimal beyond 32 bits") << QByteArray("2147483648") << absent;
        QTest::newRow("negative beyond 32 bits") << QByteArray("-2147483649") << absent;
        QTest::newRow("far beyond 64 bits") << QByteArray("99999999999999999999999") << absent;
        QTest::newRow("hex beyond 32 bits") << QByteArray("$100000000") << absent;
        QTest::newRow("trailing letters") << QByteArray("12abc") << absent;
        QTest::newRow("a word") << QByteArray("wide") << absent;
        QTest::newRow("empty") << QByteArray("") << absent;
        QTest::newRow("dollar alone") << QByteArray("$") << absent;
        QTest::newRow("0x alone") << QByteArray("0x") << absent;
        QTest::newRow("sign alone") << QByteArray("+") << absent;
        QTest::newRow("minus alone") << QByteArray("-") << absent;
        QTest::newRow("two signs") << QByteArray("--1") << absent;
        QTest::newRow("sign after dollar") << QByteArray("$-5") << absent;
        QTest::newRow("inner blank") << QByteArray("1 2") << absent;
        QTest::newRow("decimal point") << QByteArray("1.0") << absent;
        QTest::newRow("not a hex digit") << QByteArray("0x1G") << absent;
        QTest::newRow("hex digits without prefix") << QByteArray("1A") << absent;
        QTest::newRow("quoted") << QByteArray("\"5\"") << absent;
        // A semicolon after a value does not start a comment: the whole "5 ; pen" is the value,
        // and it is not a number.
        QTest::newRow("trailing comment") << QByteArray("5 ; pen") << absent;
    }
    void valueSyntax()
    {
        QFETCH(QByteArray, value);
        QFETCH(qlonglong, expected);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, "[Settings]\r\nDigPenSize= " + value + " \r\n"));
        QCOMPARE(qlonglong(IniFile(path.toStdString()).ReadInteger("Settings", "DigPenSize", Absent)), expected);
    }

    // PenSize as start-up reads it and closing writes it back, reduced to 8 bits.
    void penSizeRoundTrip_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("penSize");
        // With no file the pen size is 2, and "thick", which is not a number, gives the same 2.
        QTest::newRow("absent") << false << QByteArray() << 2;
        QTest::newRow("two") << true << QByteArray("2") << 2;
        // Stored values keep only their low 8 bits: 300 = 256 + 44 gives 44, -1 gives 255, 256
        // gives 0, 2147483647 gives 255 and -2147483648 gives 0.
        QTest::newRow("300") << true << QByteArray("300") << 44;
        QTest::newRow("minus one") << true << QByteArray("-1") << 255;
        QTest::newRow("256") << true << QByteArray("256") << 0;
        QTest::newRow("dollar hex") << true << QByteArray("$A") << 10;
        QTest::newRow("0x hex") << true << QByteArray("0xA") << 10;
        QTest::newRow("a word") << true << QByteArray("thick") << 2;
        QTest::newRow("largest decimal") << true << QByteArray("2147483647") << 255;
        QTest::newRow("smallest decimal") << true << QByteArray("-2147483648") << 0;
    }
    void penSizeRoundTrip()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, stored);
        QFETCH(int, penSize);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, "[Settings]\nDigPenSize=" + stored + "\n"));

        // One IniFile serves the read, the write and the second read, so the last check shows that
        // a read after a write through the same object sees the new bytes.
        IniFile file(path.toStdString());
        const std::uint8_t read = ReadPenSize(file);
        QCOMPARE(int(read), penSize);
        WritePenSize(file, read);
        // After the write the file holds the reduced value in decimal, even for the hex rows, so
        // the next start-up reads the same size.
        QCOMPARE(Get(path), "[Settings]\nDigPenSize=" + QByteArray::number(penSize) + "\n");
        QCOMPARE(int(ReadPenSize(file)), penSize);
    }

    void writeInteger_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QByteArray>("after");
        // Without a file, or with an empty one, the write creates the section and key with LF line
        // ends.
        QTest::newRow("no file") << false << QByteArray() << 2LL << QByteArray("[Settings]\nDigPenSize=2\n");
        QTest::newRow("empty file") << true << QByteArray("") << 2LL << QByteArray("[Settings]\nDigPenSize=2\n");
        // A missing section is appended after a blank line; a missing final line end is added
        // first, and a file already ending in a blank line gets no second one.
        QTest::newRow("section appended")
            << true << QByteArray("[Other]\nA=1\n") << 2LL << QByteArray("[Other]\nA=1\n\n[Settings]\nDigPenSize=2\n");
        QTest::newRow("section appended to a last line without line end")
            << true << QByteArray("[Other]\nA=1") << 2LL << QByteArray("[Other]\nA=1\n\n[Settings]\nDigPenSize=2\n");
        QTest::newRow("section appended after a blank line")
            << true << QByteArray("[Other]\nA=1\n\n") << 2LL << QByteArray("[Other]\nA=1\n\n[Settings]\nDigPenSize=2\n");
        // Line ends follow the file: one using CR LF gets CR LF on every line the write adds.
        QTest::newRow("section appended in CR LF")
            << true << QByteArray("[Other]\r\nA=1\r\n") << 2LL
            << QByteArray("[Other]\r\nA=1\r\n\r\n[Settings]\r\nDigPenSize=2\r\n");
        QTest::newRow("key in another section untouched")
            << true << QByteArray("[Other]\nDigPenSize=9\n") << 2LL
            << QByteArray("[Other]\nDigPenSize=9\n\n[Settings]\nDigPenSize=2\n");
        // Only the value is replaced: the key's case and the blanks before and after the equals
        // sign stay. The blanks after the old value go, so "300  " becomes "44".
        QTest::newRow("value replaced, spelling and spacing kept")
            << true << QByteArray("; pen\r\n[Settings]\r\n  digpensize = 300  \r\nOther=x\r\n") << 44LL
            << QByteArray("; pen\r\n[Settings]\r\n  digpensize = 44\r\nOther=x\r\n");
        QTest::newRow("hex rewritten in decimal")
            << true << QByteArray("[Settings]\nDigPenSize=$A\n") << 10LL << QByteArray("[Settings]\nDigPenSize=10\n");
        QTest::newRow("empty value filled")
            << true << QByteArray("[Settings]\nDigPenSize=\n") << 2LL << QByteArray("[Settings]\nDigPenSize=2\n");
        // A key line without an equals sign is rewritten as key=value, and the blank after the key
        // is dropped.
        QTest::newRow("key without equals")
            << true << QByteArray("[Settings]\nDigPenSize \n") << 2LL << QByteArray("[Settings]\nDigPenSize=2\n");
        QTest::newRow("replaced on a last line without line end")
            << true << QByteArray("[Settings]\nDigPenSize=7") << 2LL << QByteArray("[Settings]\nDigPenSize=2");
        // A new key goes right after the last key line of its section, before the blank lines and
        // comments that precede the next header.
        QTest::newRow("key added at the end of its section")
            << true << QByteArray("[Settings]\nA=1\nB=2\n\n[Next]\nC=3\n") << 2LL
            << QByteArray("[Settings]\nA=1\nB=2\nDigPenSize=2\n\n[Next]\nC=3\n");
        QTest::newRow("key added after a bare header")
            << true << QByteArray("[Settings]\n[Next]\nC=3\n") << 2LL
            << QByteArray("[Settings]\nDigPenSize=2\n[Next]\nC=3\n");
        QTest::newRow("key added before a comment closing the section")
            << true << QByteArray("[Settings]\nA=1\n; about Next\n[Next]\n") << 2LL
            << QByteArray("[Settings]\nA=1\nDigPenSize=2\n; about Next\n[Next]\n");
        // A commented-out key is not the key, so the new line goes right after the header, above
        // the comment.
        QTest::newRow("commented key untouched")
            << true << QByteArray("[Settings]\n;DigPenSize=9\n") << 2LL
            << QByteArray("[Settings]\nDigPenSize=2\n;DigPenSize=9\n");
        QTest::newRow("key added to a header without line end")
            << true << QByteArray("[Settings]") << 2LL << QByteArray("[Settings]\nDigPenSize=2\n");
        QTest::newRow("key added in CR LF")
            << true << QByteArray("[Other]\r\nA=1\r\n[Settings]") << 2LL
            << QByteArray("[Other]\r\nA=1\r\n[Settings]\r\nDigPenSize=2\r\n");
        // Only the first matching key is rewritten; a later duplicate keeps its value.
        QTest::newRow("first of duplicate keys")
            << true << QByteArray("[Settings]\nDigPenSize=3\nDigPenSize=4\n") << 7LL
            << QByteArray("[Settings]\nDigPenSize=7\nDigPenSize=4\n");
        // With two Settings sections the key is added to the first, even though the second already
        // holds it, matching where a read looks.
        QTest::newRow("first of duplicate sections")
            << true << QByteArray("[Settings]\nA=1\n[Settings]\nDigPenSize=4\n") << 2LL
            << QByteArray("[Settings]\nA=1\nDigPenSize=2\n[Settings]\nDigPenSize=4\n");
        // Every byte other than the old value is kept: the bytes before the first comment, the
        // non-ASCII byte, the mixed line ends, the tab before the key and the last line without a
        // line end. 255 replaces 1, and the tab after the old value goes.
        QTest::newRow("every other byte kept")
            << true
            << QByteArray("\xEF\xBB\xBF; caf\xE9 \t \r\n[Other]\r\nName = a=b ; c \r\n\tIndented=1\n\n"
                          "[ settings ]\r\n\t DigPenSize\t=\t1\t\r\n[Last]\r\nz")
            << 255LL
            << QByteArray("\xEF\xBB\xBF; caf\xE9 \t \r\n[Other]\r\nName = a=b ; c \r\n\tIndented=1\n\n"
                          "[ settings ]\r\n\t DigPenSize\t=\t255\r\n[Last]\r\nz");
        // A CR without LF belongs to its line; what follows it there is the user's and stays.
        QTest::newRow("text after a lone CR kept")
            << true << QByteArray("[Settings]\nDigPenSize=300\r; was 3\nOther=x\n") << 44LL
            << QByteArray("[Settings]\nDigPenSize=44\r; was 3\nOther=x\n");
        QTest::newRow("text after a lone CR kept in CR LF")
            << true << QByteArray("[Settings]\r\nDigPenSize = 3 \r\rnote\r\n") << 5LL
            << QByteArray("[Settings]\r\nDigPenSize = 5\r\rnote\r\n");
        // The empty value ends at the lone CR, so the new value goes before it and "7" stays as
        // text on the same line.
        QTest::newRow("empty value before a lone CR")
            << true << QByteArray("[Settings]\nDigPenSize=\r7\n") << 2LL
            << QByteArray("[Settings]\nDigPenSize=2\r7\n");
        QTest::newRow("lone CR at the end of the file kept")
            << true << QByteArray("[Settings]\nDigPenSize=7\r") << 2LL << QByteArray("[Settings]\nDigPenSize=2\r");
        QTest::newRow("key without equals before a lone CR")
            << true << QByteArray("[Settings]\nDigPenSize \r \n") << 2LL
            << QByteArray("[Settings]\nDigPenSize=2\r \n");
        // X=1\rDigPenSize=6 is one line with key X, so the key is not found there and a new line
        // is added after it.
        QTest::newRow("key after a lone CR is not a key")
            << true << QByteArray("[Settings]\nX=1\rDigPenSize=6\n") << 2LL
            << QByteArray("[Settings]\nX=1\rDigPenSize=6\nDigPenSize=2\n");
        // A negative number is written in decimal with its minus sign.
        QTest::newRow("negative value") << false << QByteArray() << -12LL << QByteArray("[Settings]\nDigPenSize=-12\n");
    }
    void writeInteger()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(qlonglong, value);
        QFETCH(QByteArray, after);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, before));

        IniFile file(path.toStdString());
        file.WriteInteger("Settings", "DigPenSize", long(value));
        QCOMPARE(Get(path), after);
        QCOMPARE(Entries(folder.path()), QStringList{"DIGITIZE.INI"}); // no temporary file left
        // Reading back through the same object shows the written value is what a reader finds, not
        // only that the bytes match.
        QCOMPARE(qlonglong(file.ReadInteger("Settings", "DigPenSize", Absent)), value);

        file.WriteInteger("Settings", "DigPenSize", long(value));
        QCOMPARE(Get(path), after); // writing the same value again changes nothing
    }

    // Text values: read as they stand between the blanks around them, found as integers are.
    void readString_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");
        // A text default, so a row can tell "not found" apart from an empty value that is present
        // in the file.
        const QString absent = QStringLiteral("(default)");
        QTest::newRow("no file") << false << QByteArray() << absent;
        QTest::newRow("key missing") << true << QByteArray("[Follow Lines]\nOn=1\n") << absent;
        QTest::newRow("key in another section") << true << QByteArray("[Settings]\nTolerance=2\n") << absent;
        QTest::newRow("commented out") << true << QByteArray("[Follow Lines]\n;Tolerance=2\n") << absent;
        QTest::newRow("decimal") << true << QByteArray("[Follow Lines]\nTolerance=0.5\n") << "0.5";
        QTest::newRow("section name with a blank, any case")
            << true << QByteArray("[ follow lines ]\r\n tolerance = 1.25 \t\r\n") << "1.25";
        QTest::newRow("blanks inside kept") << true << QByteArray("[Follow Lines]\nTolerance= a  b \n") << "a  b";
        // Unlike integer values, text keeps inner blanks, equals signs, semicolons and quotes;
        // only the blanks at its two ends are cut.
        QTest::newRow("equals and semicolon inside kept")
            << true << QByteArray("[Follow Lines]\nTolerance=x=1 ; y\n") << "x=1 ; y";
        QTest::newRow("quotes kept") << true << QByteArray("[Follow Lines]\nTolerance=\"2\"\n") << "\"2\"";
        QTest::newRow("empty value") << true << QByteArray("[Follow Lines]\nTolerance=\n") << "";
        // A key line without an equals sign reads as an empty value, not as a missing key.
        QTest::newRow("key without equals") << true << QByteArray("[Follow Lines]\nTolerance\n") << "";
        QTest::newRow("lone CR ends the value") << true << QByteArray("[Follow Lines]\nTolerance=3\r; was 2\n") << "3";
        QTest::newRow("last line without line end") << true << QByteArray("[Follow Lines]\nTolerance=4.5") << "4.5";
        QTest::newRow("first of duplicate keys")
            << true << QByteArray("[Follow Lines]\nTolerance=1\nTolerance=2\n") << "1";
        QTest::newRow("bytes beyond ASCII kept") << true << QByteArray("[Follow Lines]\nTolerance=caf\xE9\n")
                                                 << QString::fromLatin1("caf\xE9");
    }
    void readString()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, contents));
        const IniFile file(path.toStdString());
        // fromLatin1 turns each byte into one character, so the non-ASCII row compares the stored
        // byte exactly.
        QCOMPARE(QString::fromLatin1(file.ReadString("Follow Lines", "Tolerance", "(default)")), expected);
        QCOMPARE(Get(path), contents);
    }

    // A text is stored with the very care a number is: the same bytes for every file the
    // integer rows describe.
    void writeStringAsInteger_data() { writeInteger_data(); }
    // QTest fills this test's rows from writeStringAsInteger_data, which reuses writeInteger's
    // rows. std::to_string gives each number as the decimal text those rows expect, so WriteString
    // must produce the same file bytes.
    void writeStringAsInteger()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(qlonglong, value);
        QFETCH(QByteArray, after);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        file.WriteString("Settings", "DigPenSize", std::to_string(value));
        QCOMPARE(Get(path), after);
        QCOMPARE(Entries(folder.path()), QStringList{"DIGITIZE.INI"});
    }

    void writeString_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");
        // A new section keeps the file's CR LF ends and is set off by a blank line, the same as
        // for integer keys.
        QTest::newRow("section of its own appended")
            << QByteArray("[Settings]\r\nDigPenSize=2\r\n") << QByteArray("0.5")
            << QByteArray("[Settings]\r\nDigPenSize=2\r\n\r\n[Follow Lines]\r\nTolerance=0.5\r\n");
        // A longer value does not overwrite what follows it: the text after the lone CR and the
        // next line stay as they were.
        QTest::newRow("longer value, the rest of the line kept")
            << QByteArray("[Follow Lines]\nOn=1\nTolerance = 0.5\r; mine\nMaximumGap=12\n") << QByteArray("4.75")
            << QByteArray("[Follow Lines]\nOn=1\nTolerance = 4.75\r; mine\nMaximumGap=12\n");
        QTest::newRow("shorter value") << QByteArray("[Follow Lines]\nTolerance=1.125\n") << QByteArray("2")
                                       << QByteArray("[Follow Lines]\nTolerance=2\n");
        QTest::newRow("blanks, equals and semicolon inside")
            << QByteArray("[Follow Lines]\nTolerance=1\n") << QByteArray("a = b ; c")
            << QByteArray("[Follow Lines]\nTolerance=a = b ; c\n");
        // An empty value leaves key= with nothing after it.
        QTest::newRow("empty value") << QByteArray("[Follow Lines]\nTolerance=1\n") << QByteArray()
                                     << QByteArray("[Follow Lines]\nTolerance=\n");
    }
    void writeString()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        file.WriteString("Follow Lines", "Tolerance", value.toStdString());
        QCOMPARE(Get(path), after);
        // The read-back shows that what WriteString stored reads back as the same bytes, including
        // the empty value and the one with inner blanks.
        QCOMPARE(QByteArray::fromStdString(file.ReadString("Follow Lines", "Tolerance", "(default)")), value);
    }

    // A line end would split the value into a second line that reads as a key of its own.
    void writeStringRefusesLineEnds_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("LF") << QByteArray("1\nOn=0");
        QTest::newRow("CR") << QByteArray("1\r");
        QTest::newRow("CR LF alone") << QByteArray("\r\n");
    }
    void writeStringRefusesLineEnds()
    {
        QFETCH(QByteArray, value);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        const QByteArray before("[Follow Lines]\nTolerance=1\n");
        QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        // A CR or LF anywhere in the value throws std::invalid_argument; the file's bytes stay the
        // same and no temporary file is left beside it.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, file.WriteString("Follow Lines", "Tolerance", value.toStdString()));
        QCOMPARE(Get(path), before);
        QCOMPARE(Entries(folder.path()), QStringList{"DIGITIZE.INI"});
    }

    void createsMissingFolders()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Two folder levels below the temporary folder do not exist yet, so the write has to
        // create both before the file.
        const QString path = folder.filePath("config/qorn-digitizer/DIGITIZE.INI");
        IniFile file(path.toStdString());
        WritePenSize(file, 44);
        QCOMPARE(Get(path), QByteArray("[Settings]\nDigPenSize=44\n"));
        // The new folder holds only the settings file, so no temporary file remains after it is
        // created.
        QCOMPARE(Entries(QFileInfo(path).path()), QStringList{"DIGITIZE.INI"});
    }

    // The rewritten file is a new file: it must not quietly take other permissions.
    void permissionsKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("group readable") << 0640;
        QTest::newRow("others readable") << 0604;
        QTest::newRow("owner only") << 0600;
        // 0666 is kept even though a usual umask would take write access away from a newly created
        // file.
        QTest::newRow("everyone writes") << 0666;
    }
    void permissionsKept()
    {
        QFETCH(int, mode);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, "[Settings]\nDigPenSize=3\n"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        IniFile file(path.toStdString());
        WritePenSize(file, 5);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Masking with 07777 drops the file-type bits from st_mode, leaving the permission, set-id
        // and sticky bits that chmod set.
        QCOMPARE(int(info.st_mode & 07777), mode);
    }

    // With no earlier file to take permissions from, the new file gets 0666 less the umask, as a
    // plain create would.
    void newFileFollowsUmask()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        IniFile file(path.toStdString());
        WritePenSize(file, 2);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), int(0666 & ~CurrentUmask()));
    }

    // The settings path is a symbolic link; the write must change the file it points to and leave
    // the link a link.
    void linkedFileWrittenThrough()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir("dotfiles"));
        const QString real = folder.filePath("dotfiles/digitize.ini");
        const QString link = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(real, "; mine\n[Settings]\nDigPenSize=3\n"));
        // QFile::link creates the link path pointing at real.
        QVERIFY(QFile::link(real, link));
        IniFile file(link.toStdString());
        WritePenSize(file, 9);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Get(real), QByteArray("; mine\n[Settings]\nDigPenSize=9\n"));
        // The target's folder is listed, so no temporary file was left beside the real file.
        QCOMPARE(Entries(QFileInfo(real).path()), QStringList{"digitize.ini"});
    }

    void writeFailures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("folder is a file") << Failure::FolderIsAFile << QStringLiteral("DIGITIZE.INI");
        // This row repeats the first case under another file name, so the message is seen to name
        // the file being written rather than a fixed name.
        QTest::newRow("message names the file") << Failure::FolderIsAFile << QStringLiteral("other.ini");
        QTest::newRow("file is a folder") << Failure::FileIsAFolder << QStringLiteral("DIGITIZE.INI");
        QTest::newRow("disk refuses the bytes") << Failure::FileSizeLimit << QStringLiteral("DIGITIZE.INI");
    }
    void writeFailures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, fileName);
        const QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // folder is where the settings file would live; its entries are compared before and after
        // the failed write.
        QString folder = scratch.filePath("qorn-digitizer");
        const QString path = folder + "/" + fileName;
        QByteArray original;
        switch (failure) {
        case Failure::FolderIsAFile:
            // A plain file takes the folder's name, so the folder cannot be created. folder then
            // points to the scratch root, since listing a plain file would show nothing.
            QVERIFY(Put(folder, "not a folder"));
            folder = scratch.path();
            break;
        case Failure::FileIsAFolder:
            // mkpath makes the settings path itself a folder, and the file put inside keeps that
            // folder from being empty.
            QVERIFY(QDir().mkpath(path));
            QVERIFY(Put(path + "/inside", "kept"));
            break;
        case Failure::FileSizeLimit:
            QVERIFY(QDir().mkpath(folder));
            // 100 lines of 59 bytes plus 24 bytes of settings make 5924 bytes. The file is written
            // before the 1024-byte limit is set, so any rewrite of it passes the limit.
            original = QByteArray("; a long comment that makes the file larger than the limit\n").repeated(100)
                + "[Settings]\nDigPenSize=3\n";
            QVERIFY(Put(path, original));
            break;
        }
        const QStringList entriesBefore = Entries(folder);

        std::optional<QString> message;
        if (failure == Failure::FileSizeLimit) {
            // The limit makes write() fail with EFBIG instead of ending the process.
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            // The current limits are saved so they can be put back after the write; only the soft
            // limit rlim_cur is lowered.
            rlimit saved {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit limited = saved;
            limited.rlim_cur = 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // Only this call runs under the limit; the limit and the SIGXFSZ handler are restored
            // right after it, before any check that could end the test early.
            message = WriteError(path, 44);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        } else {
            message = WriteError(path, 44);
        }

        QVERIFY(message.has_value());
        // The whole message is compared: it names only the file, not its folder.
        QCOMPARE(*message, "Unable to write to " + fileName);
        QCOMPARE(Entries(folder), entriesBefore); // no temporary file left behind
        // Only the size-limit row writes a file beforehand, and its bytes must be unchanged after
        // the failed write.
        if (!original.isEmpty())
            QCOMPARE(Get(path), original);
    }

    // A write killed part-way leaves its temporary file beside the settings file; the next
    // write removes it once it is older than the running program, and leaves a newer one alone.
    void staleTemporaryRemoved()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, "[Settings]\nDigPenSize=3\n"));
        // Both leftovers sit beside the file, with names made of a dot and the file's name; only
        // their times set them apart.
        const QString stale = folder.filePath(".DIGITIZE.INI-x7Y8z9");
        const QString current = folder.filePath(".DIGITIZE.INI-Q1w2E3");
        QVERIFY(Put(stale, "[Settings]\nDigPen"));
        QVERIFY(Put(current, "[Settings]\nDigPen"));
        // For utimensat, times[0] is the access time and times[1] the modification time. Both are
        // set to a day before now, so stale is older than the running program while current is
        // not.
        timespec times[2] {};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 24 * 3600;
        times[1] = times[0];
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), times, 0), 0);

        IniFile file(path.toStdString());
        WritePenSize(file, 5);

        // The old leftover is gone and the newer one remains, listed in name order beside the
        // rewritten file.
        QCOMPARE(Entries(folder.path()), (QStringList{".DIGITIZE.INI-Q1w2E3", "DIGITIZE.INI"}));
        QCOMPARE(Get(path), QByteArray("[Settings]\nDigPenSize=5\n"));
    }

    void settingsFilePath_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("configHome");
        QTest::addColumn<QString>("expected");
        const QString underHome = QStringLiteral("/home/mapper/.config/qorn-digitizer/DIGITIZE.INI");
        // An absolute XDG_CONFIG_HOME is used as the base of the settings path.
        QTest::newRow("config home set") << std::optional<QByteArray>("/srv/conf")
                                         << QStringLiteral("/srv/conf/qorn-digitizer/DIGITIZE.INI");
        // When XDG_CONFIG_HOME is unset, empty or relative, the path falls back to the .config
        // folder under HOME.
        QTest::newRow("config home unset") << std::optional<QByteArray>() << underHome;
        QTest::newRow("config home empty") << std::optional<QByteArray>("") << underHome;
        QTest::newRow("relative config home ignored") << std::optional<QByteArray>("conf") << underHome;
    }
    void settingsFilePath()
    {
        QFETCH(std::optional<QByteArray>, configHome);
        QFETCH(QString, expected);
        // HOME is pinned for every row so the fallback path is one fixed string. Both variables
        // get their old values back when the function returns, XDG_CONFIG_HOME first since it was
        // set last.
        const ScopedEnvironment home("HOME", QByteArray("/home/mapper"));
        const ScopedEnvironment config("XDG_CONFIG_HOME", configHome);
        QCOMPARE(QString::fromStdString(SettingsFilePath()), expected);
    }
};

// Builds main with a QCoreApplication rather than a GUI application and runs each private slot
// over its _data rows. The .moc include supplies the meta-object code that Q_OBJECT needs for a
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
