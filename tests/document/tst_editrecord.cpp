// The edit log's entries as bytes: their layout, that every edit and entry comes back exactly
// (NaN bits, negative zero, the extremes of every field, long and empty names, no vertices and
// very many), that each malformed entry is refused, and that a log cut anywhere, or with any
// one byte changed, reads back only whole entries it really holds, never a different one.

#include "document/EditLog.h"
#include "document/EditRecord.h"
#include "errors/Errors.h"

#include "EditLogSamples.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace EditLogSamples;

// Lets EditEntry travel through QTest data columns: addColumn<EditEntry> in roundTrip_data and
// QFETCH in roundTrip need it registered as a metatype.
Q_DECLARE_METATYPE(EditEntry)

namespace {

// Reinterprets the 64 bits as a double, so a NaN with a chosen payload, a signalling NaN or
// negative zero is built exactly; arithmetic could not pick those bits.
double FromBits(std::uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// Strips the frame: 4 bytes of length in front and 4 bytes of checksum at the end, the layout the
// length and checksum rows below overwrite. It expects a whole framed entry of at least 8 bytes.
std::string PayloadOf(const std::string &entryBytes)
{
    return entryBytes.substr(4, entryBytes.size() - 8);
}

// Overwrites `size` bytes starting at `at` with the low bytes of value, least significant first,
// without growing the string; e.g. value 0x0102 with size 4 writes 02 01 00 00. The caller must
// leave room.
void PutAt(std::string &bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// QCOMPARE on QByteArray prints the differing bytes when a comparison fails, which plain
// std::string comparisons in QVERIFY would not.
QByteArray Raw(const std::string &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The way back, for handing a QFETCHed QByteArray to the std::string parsers.
std::string Std(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A small log of every sort of action, and where each action ends in its bytes.
std::vector<Action> SmallLog()
{
    // Negative coordinates, fractional positions and both zeros, so the Whole of an InsertSegment
    // is checked with signs that must survive.
    const Segment three{{Point(1, 2, 3.5, 4.5), Point(-1, -2, -3.5, -4.5), Point(7, 8, 0.0, -0.0)}, true, "road", "A1"};
    // Seven actions: a single Do, a group of three, an Undo, an InsertSegment carrying a Whole, a
    // group of one edit (still framed by GroupBegin and GroupEnd), an Undo and a Redo. Each moment
    // is journal records then removal entries.
    return {
        Single(DoEntry(FullEdit(EditKind::MoveVertex, 0, 2, Point(10, 20, 1.25, 2.5)), {3, 0})),
        Grouped({DoEntry(FullEdit(EditKind::SplitSegment, 1, 4), {3, 1}),
                 DoEntry(FullEdit(EditKind::SetClosed, 2, 0, {}, true), {3, 1}),
                 DoEntry(FullEdit(EditKind::DeleteVertex, 0, 1), {3, 1})}),
        Single(Marker(EditEntryType::Undo, {4, 1})),
        Single(DoEntry(FullEdit(EditKind::InsertSegment, 1, 0, {}, false, three), {4, 1})),
        Grouped({DoEntry(FullEdit(EditKind::JoinSegments, 0), {5, 2})}),
        Single(Marker(EditEntryType::Undo, {5, 2})),
        Single(Marker(EditEntryType::Redo, {5, 2})),
    };
}

// Three views of one concatenated log: the raw bytes, the byte offset where each action ends, the
// running entry count at each of those ends, and all entries flattened in order.
struct LogBytes {
    std::string Bytes;
    std::vector<std::size_t> ActionEnds;
    std::vector<std::size_t> EntriesBefore; // entries before each action ends
    std::vector<EditEntry> Entries;
};

// Appends action by action, so ActionEnds and EntriesBefore grow strictly and stay parallel, one
// element per action.
LogBytes Joined(const std::vector<Action> &actions)
{
    LogBytes log;
    for (const Action &action : actions) {
        log.Bytes += action.Bytes;
        log.Entries.insert(log.Entries.end(), action.Entries.begin(), action.Entries.end());
        log.ActionEnds.push_back(log.Bytes.size());
        log.EntriesBefore.push_back(log.Entries.size());
    }
    return log;
}

// The entries of the actions that end at or before byte `at`.
std::vector<EditEntry> EntriesWithin(const LogBytes &log, std::size_t at, std::size_t &soundBytes)
{
    // Walks the actions in order while each ends at or before `at`; the last one that fits gives
    // both counts. With ends at 30, 120 and 145 and at = 130, it keeps the first two actions and
    // soundBytes is 120; with at below 30 it returns nothing and 0.
    std::size_t entries = 0;
    soundBytes = 0;
    for (std::size_t i = 0; i < log.ActionEnds.size() && log.ActionEnds[i] <= at; ++i) {
        entries = log.EntriesBefore[i];
        soundBytes = log.ActionEnds[i];
    }
    return std::vector<EditEntry>(log.Entries.begin(), log.Entries.begin() + static_cast<std::ptrdiff_t>(entries));
}

} // namespace

class EditRecordTest : public QObject {
    Q_OBJECT

private slots:
    void checksumIsZipsCrc32();
    void moveVertexLayout();
    void insertSegmentLayout();
    void markerLayout();

    void roundTrip_data();
    void roundTrip();
    void wholeOnlyWhereItIsUsed();
    void groupBytesAreItsEntries();
    void groupOfNothingOrOfOthersRefused();

    void malformedEntryRefused_data();
    void malformedEntryRefused();

    void everyCutReadsBackTheWholeEntriesBeforeIt();
    void everySingleByteChangeReadsBackFewerEntries();
};

// The test's own checksum is the standard one: its check value over "123456789".
void EditRecordTest::checksumIsZipsCrc32()
{
    // 0xCBF43926 is the well-known check value of the standard CRC-32 over the nine ASCII digits,
    // so a wrong polynomial, reflection or final xor would show here.
    QCOMPARE(Crc32Bitwise("123456789"), 0xCBF43926u);
    // With no input the initial value and the final xor cancel, giving 0.
    QCOMPARE(Crc32Bitwise(""), 0u);
}

// Every field in its place, little-endian, as the header of EditRecord.h lays them out.
void EditRecordTest::moveVertexLayout()
{
    // Every number has distinct bytes, so a swapped field or a wrong byte order cannot compare
    // equal by accident.
    const EditEntry entry = DoEntry(FullEdit(EditKind::MoveVertex, 0x01020304u, 0xA0B0C0D0u,
                                             Point(-2, 0x11223344, 1.5, -0.0), true),
                                    {0x0102030405060708ull, 0xF0E0D0C0B0A09080ull});
    std::string payload;
    payload += '\x01';                                     // Do
    PutLittleEndian(payload, 0x0102030405060708ull, 8);    // journal records
    PutLittleEndian(payload, 0xF0E0D0C0B0A09080ull, 8);    // removal log entries
    payload += '\x03';                                     // MoveVertex
    PutLittleEndian(payload, 0x01020304u, 4);
    PutLittleEndian(payload, 0xA0B0C0D0u, 4);
    PutLittleEndian(payload, 0xFFFFFFFEu, 4);              // -2
    PutLittleEndian(payload, 0x11223344u, 4);
    PutLittleEndian(payload, 0x3FF8000000000000ull, 8);    // 1.5
    PutLittleEndian(payload, 0x8000000000000000ull, 8);    // -0
    payload += '\x01';                                     // closed
    // 1 type + 8 + 8 moment + 1 kind + 4 segment + 4 index + 4 + 4 coordinates + 8 + 8 map
    // position + 1 closed = 51 bytes of payload; framed, 59.
    QCOMPARE(payload.size(), std::size_t(51));
    QCOMPARE(Raw(SerialiseEditEntry(entry)), Raw(Framed(payload)));
}

void EditRecordTest::insertSegmentLayout()
{
    // The name is three bytes, so its length prefix counts bytes, not characters; the code is
    // empty, so its prefix is 0 and no bytes follow.
    const Segment whole{{Point(5, 6, 2.0, -2.0)}, true, "r\xc3\xa9", ""};
    const EditEntry entry = DoEntry(FullEdit(EditKind::InsertSegment, 7, 0, {}, false, whole), {1, 2});
    std::string payload;
    payload += '\x01';
    PutLittleEndian(payload, 1, 8);
    PutLittleEndian(payload, 2, 8);
    payload += '\x06'; // InsertSegment
    PutLittleEndian(payload, 7, 4);
    PutLittleEndian(payload, 0, 4);
    payload += std::string(24, '\0'); // the position, unused here
    // The edit's own closed flag, false here; the Whole's closed flag comes later.
    payload += '\x00';
    // The Whole follows the edit fields in this order: name length, name, code length, code,
    // closed, vertex count, then each vertex as two 4-byte integers and two 8-byte doubles.
    PutLittleEndian(payload, 3, 4);
    payload += "r\xc3\xa9";
    PutLittleEndian(payload, 0, 4);
    payload += '\x01'; // the segment is closed
    PutLittleEndian(payload, 1, 4);
    PutLittleEndian(payload, 5, 4);
    PutLittleEndian(payload, 6, 4);
    PutLittleEndian(payload, 0x4000000000000000ull, 8);
    // -2.0 differs from 2.0 only in the sign bit.
    PutLittleEndian(payload, 0xC000000000000000ull, 8);
    QCOMPARE(Raw(SerialiseEditEntry(entry)), Raw(Framed(payload)));
}

void EditRecordTest::markerLayout()
{
    // Markers are codes 2 to 5; their payload is only the type and the moment, 17 bytes, with no
    // edit fields at all.
    const std::pair<EditEntryType, char> markers[] = {
        {EditEntryType::Undo, '\x02'}, {EditEntryType::Redo, '\x03'},
        {EditEntryType::GroupBegin, '\x04'}, {EditEntryType::GroupEnd, '\x05'}};
    for (const auto &[type, code] : markers) {
        std::string payload(1, code);
        PutLittleEndian(payload, 9, 8);
        // All-ones removal entries make every byte of the second moment field visible.
        PutLittleEndian(payload, 0xFFFFFFFFFFFFFFFFull, 8);
        QCOMPARE(Raw(SerialiseEditEntry(Marker(type, {9, 0xFFFFFFFFFFFFFFFFull}))), Raw(Framed(payload)));
    }
}

void EditRecordTest::roundTrip_data()
{
    QTest::addColumn<EditEntry>("entry");
    constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();
    constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr auto uint32Max = std::numeric_limits<std::uint32_t>::max();
    constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();
    const Vertex usual = Point(120, 340, 512.125, 6410.0625);
    const Segment small{{Point(1, 2, 3, 4), Point(5, 6, 7, 8)}, false, "river", "W2"};

    QTest::newRow("AppendVertex") << DoEntry(FullEdit(EditKind::AppendVertex, 3, 0, usual), {17, 2});
    QTest::newRow("RemoveLastVertex") << DoEntry(FullEdit(EditKind::RemoveLastVertex, 0), {18, 2});
    QTest::newRow("MoveVertex") << DoEntry(FullEdit(EditKind::MoveVertex, 2, 9, usual), {18, 3});
    // Without a moment argument DoEntry gives its default moment, so these rows exercise the
    // fields of the edit alone.
    QTest::newRow("InsertVertex") << DoEntry(FullEdit(EditKind::InsertVertex, 2, 4, usual));
    QTest::newRow("DeleteVertex") << DoEntry(FullEdit(EditKind::DeleteVertex, 1, 1));
    QTest::newRow("InsertSegment") << DoEntry(FullEdit(EditKind::InsertSegment, 4, 0, {}, false, small));
    QTest::newRow("DeleteSegment") << DoEntry(FullEdit(EditKind::DeleteSegment, 4));
    QTest::newRow("SplitSegment") << DoEntry(FullEdit(EditKind::SplitSegment, 1, 3));
    QTest::newRow("JoinSegments") << DoEntry(FullEdit(EditKind::JoinSegments, 1));
    QTest::newRow("SetClosed true") << DoEntry(FullEdit(EditKind::SetClosed, 5, 0, {}, true));
    QTest::newRow("SetClosed false") << DoEntry(FullEdit(EditKind::SetClosed, 5, 0, {}, false));
    QTest::newRow("SetAttributes") << DoEntry(FullEdit(EditKind::SetAttributes, 0, 0, {}, false, Segment{{}, false, "name", "code"}));
    QTest::newRow("Undo") << Marker(EditEntryType::Undo, {5, 6});
    QTest::newRow("Redo") << Marker(EditEntryType::Redo, {7, 8});
    QTest::newRow("GroupBegin") << Marker(EditEntryType::GroupBegin, {0, 0});
    QTest::newRow("GroupEnd") << Marker(EditEntryType::GroupEnd, {uint64Max, uint64Max});

    // The doubles by their bits: quiet and signalling NaNs with payloads, both zeros, both
    // infinities, the smallest subnormal and the largest figure.
    const std::uint64_t doubles[][2] = {
        {0x7FF8000000000001ull, 0xFFF8DEAD00000000ull}, {0x7FF0000000000001ull, 0xFFF0000000000123ull},
        {0x8000000000000000ull, 0x0000000000000000ull}, {0x7FF0000000000000ull, 0xFFF0000000000000ull},
        {0x0000000000000001ull, 0x7FEFFFFFFFFFFFFFull}};
    // Each pair of doubles goes into two rows: once as a MoveVertex position, and once as both the
    // position and the two vertices of an inserted segment with empty name and code.
    for (const auto &pair : doubles) {
        // The int32 extremes as coordinates beside uint32 and uint64 maxima for segment, index and
        // moment put every integer field at its limit in the same entry.
        const Vertex odd = Point(int32Min, int32Max, FromBits(pair[0]), FromBits(pair[1]));
        QTest::addRow("MoveVertex %s %s", Hex(pair[0]).c_str(), Hex(pair[1]).c_str())
            << DoEntry(FullEdit(EditKind::MoveVertex, uint32Max, uint32Max, odd, true), {uint64Max, 0});
        QTest::addRow("InsertSegment of %s %s", Hex(pair[0]).c_str(), Hex(pair[1]).c_str())
            << DoEntry(FullEdit(EditKind::InsertSegment, uint32Max, 0, odd, true, Segment{{odd, odd}, true, "", ""}));
    }
    // 1e-308 lies below the smallest normal double, so it is a subnormal figure written at the far
    // end of the exponent range.
    QTest::newRow("AppendVertex at int32 extremes")
        << DoEntry(FullEdit(EditKind::AppendVertex, 0, uint32Max, Point(int32Max, int32Min, -1e308, 1e-308)));

    const std::string longName(100000, 'n');
    std::string everyByte;
    // Byte values 0 to 255, including the zero byte: names are length-prefixed, so a zero inside
    // must not end them.
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    QTest::newRow("SetAttributes long name, empty code")
        << DoEntry(FullEdit(EditKind::SetAttributes, 1, 0, {}, false, Segment{{}, false, longName, ""}));
    QTest::newRow("SetAttributes empty name, long code")
        << DoEntry(FullEdit(EditKind::SetAttributes, 1, 0, {}, false, Segment{{}, false, "", longName + "c"}));
    QTest::newRow("SetAttributes of every byte and UTF-8")
        << DoEntry(FullEdit(EditKind::SetAttributes, 2, 0, {}, false, Segment{{}, false, everyByte, "\xe2\x82\xac \xf0\x9f\x97\xba"}));
    // SetAttributes carries a Whole, so its vertices and closed flag are written and must come
    // back with it.
    QTest::newRow("SetAttributes keeps vertices and closed")
        << DoEntry(FullEdit(EditKind::SetAttributes, 2, 0, {}, true, Segment{{usual}, true, "a", "b"}));
    QTest::newRow("InsertSegment of no vertices")
        << DoEntry(FullEdit(EditKind::InsertSegment, 0, 0, {}, false, Segment{{}, false, "empty", "0"}));
    Segment many;
    many.Name = "contour 100";
    many.Closed = true;
    for (int i = 0; i < 100000; ++i)
        many.Vertices.push_back(Point(i, -i * 7, i * 0.001 - 50, std::sin(i) * 1e6));
    // A NaN with its own payload in the middle of 100000 vertices, where a conversion that
    // quietened or rounded it would otherwise pass unseen.
    many.Vertices[5000].MapX = FromBits(0x7FF8000000000ABCull);
    QTest::newRow("InsertSegment of 100000 vertices") << DoEntry(FullEdit(EditKind::InsertSegment, 9, 0, {}, false, many));
}

// Read back from its bytes, an entry is the same to the last bit, and is written back the
// same; the length and checksum frame exactly its payload, and bytes after it are not its.
void EditRecordTest::roundTrip()
{
    QFETCH(EditEntry, entry);
    const std::string bytes = SerialiseEditEntry(entry);
    // Starts at 99 so the test sees that a successful parse sets consumed to exactly the entry's
    // length.
    std::size_t consumed = 99;
    const std::optional<EditEntry> parsed = ParseEditEntry(bytes, consumed);
    QVERIFY(parsed);
    QCOMPARE(consumed, bytes.size());
    QCOMPARE(Describe(*parsed), Describe(entry));
    // Writing the parsed entry again must give the same bytes, which catches a field that reads
    // back equal but is not.
    QCOMPARE(Raw(SerialiseEditEntry(*parsed)), Raw(bytes));
    // Reframing the bare payload with the test's own Framed must reproduce the length and checksum
    // the serialiser wrote.
    QCOMPARE(Raw(bytes), Raw(Framed(PayloadOf(bytes))));

    // A valid Undo and some junk after the entry: the parser must stop at its frame's end and
    // leave the rest unread.
    const std::string followed = bytes + SerialiseEditEntry(Marker(EditEntryType::Undo)) + "junk";
    const std::optional<EditEntry> first = ParseEditEntry(followed, consumed);
    QVERIFY(first);
    QCOMPARE(consumed, bytes.size());
    QCOMPARE(Describe(*first), Describe(entry));
}

// Whole is kept for InsertSegment and SetAttributes only, and an Undo or Redo keeps no edit:
// the fields their readers never use are not written, so they read back empty.
void EditRecordTest::wholeOnlyWhereItIsUsed()
{
    const Segment whole{{Point(1, 1, 1, 1)}, true, "n", "c"};
    // Kinds 1 to 11 are the valid EditKind values; 0 and 12 are refused in
    // malformedEntryRefused_data.
    for (int kind = 1; kind <= 11; ++kind) {
        const auto editKind = static_cast<EditKind>(kind);
        const bool carried = editKind == EditKind::InsertSegment || editKind == EditKind::SetAttributes;
        const std::string bytes = SerialiseEditEntry(DoEntry(FullEdit(editKind, 1, 2, Point(3, 4, 5, 6), true, whole)));
        std::size_t consumed = 0;
        const std::optional<EditEntry> parsed = ParseEditEntry(bytes, consumed);
        QVERIFY(parsed);
        QCOMPARE(parsed->Change.Whole == whole, carried);
        QCOMPARE(parsed->Change.Whole == Segment{}, !carried);
        // The position comes back for every kind, even those that do not move a vertex, because
        // the fixed part is always written.
        QCOMPARE(parsed->Change.Position, Point(3, 4, 5, 6));
        // With Whole: 4 name length + 1 name + 4 code length + 1 code + 1 closed + 4 count + 24
        // for the single vertex, 39 bytes on top of 59, so 98.
        QCOMPARE(bytes.size(), carried ? std::size_t(59 + 4 + 1 + 4 + 1 + 1 + 4 + 24) : std::size_t(59));
    }
    EditEntry undo = Marker(EditEntryType::Undo, {1, 1});
    // An Undo given a full edit still writes only its 17-byte payload, so the edit must read back
    // as an empty Edit and consumed must be 25.
    undo.Change = FullEdit(EditKind::InsertSegment, 1, 2, Point(3, 4, 5, 6), true, whole);
    std::size_t consumed = 0;
    const std::optional<EditEntry> parsed = ParseEditEntry(SerialiseEditEntry(undo), consumed);
    QVERIFY(parsed);
    QVERIFY(parsed->Change == Edit{});
    QCOMPARE(consumed, std::size_t(4 + 17 + 4));
}

// A group's bytes are GroupBegin, its edits and GroupEnd, each an entry of its own, the markers
// at the first and the last edit's moments.
void EditRecordTest::groupBytesAreItsEntries()
{
    const std::vector<EditEntry> dos = {DoEntry(FullEdit(EditKind::DeleteSegment, 3), {1, 2}),
                                        DoEntry(FullEdit(EditKind::SetClosed, 2, 0, {}, true), {3, 4})};
    // GroupBegin takes the first edit's moment {1, 2} and GroupEnd the last edit's {3, 4}.
    const std::string expected = SerialiseEditEntry(Marker(EditEntryType::GroupBegin, {1, 2}))
        + SerialiseEditEntry(dos[0]) + SerialiseEditEntry(dos[1]) + SerialiseEditEntry(Marker(EditEntryType::GroupEnd, {3, 4}));
    QCOMPARE(Raw(SerialiseEditGroup(dos)), Raw(expected));
}

void EditRecordTest::groupOfNothingOrOfOthersRefused()
{
    // An empty group, and any group holding a marker beside a Do, throw DigitizerError rather than
    // write bytes that replay would refuse.
    QVERIFY_THROWS_EXCEPTION(DigitizerError, SerialiseEditGroup({}));
    for (const EditEntryType type : {EditEntryType::Undo, EditEntryType::Redo, EditEntryType::GroupBegin, EditEntryType::GroupEnd})
        QVERIFY_THROWS_EXCEPTION(DigitizerError,
                                 SerialiseEditGroup({DoEntry(FullEdit(EditKind::DeleteSegment, 0)), Marker(type)}));
}

void EditRecordTest::malformedEntryRefused_data()
{
    QTest::addColumn<QByteArray>("sound");   // the entry the damaged one was made from
    QTest::addColumn<QByteArray>("damaged");

    // Payload offsets: type 0, moment 1-16, kind 17, segment 18, index 22, position 26-49,
    // closed 50; then for a Whole: name length 51, name, code length, code, closed, count.
    const std::string move = SerialiseEditEntry(DoEntry(FullEdit(EditKind::MoveVertex, 1, 2, Point(3, 4, 5, 6))));
    const std::string movePayload = PayloadOf(move);
    const Segment whole{{Point(1, 2, 3, 4), Point(5, 6, 7, 8)}, false, "ab", "c"};
    const std::string insert = SerialiseEditEntry(DoEntry(FullEdit(EditKind::InsertSegment, 0, 0, {}, false, whole)));
    const std::string insertPayload = PayloadOf(insert);
    // For the InsertSegment below, name "ab" and code "c": name length at 51, name at 55, code
    // length at 57, code at 61, closed at 62, count at 63, two vertices from 67, 115 bytes in all.
    constexpr std::size_t nameLength = 51, codeLength = 57, wholeClosed = 62, count = 63;
    const std::string undo = SerialiseEditEntry(Marker(EditEntryType::Undo, {1, 1}));
    const std::string undoPayload = PayloadOf(undo);

    const auto payloadRow = [](const char *name, const std::string &sound, std::string payload,
                               std::size_t at, std::uint64_t value, int size) {
        PutAt(payload, at, value, size);
        QTest::newRow(name) << Raw(sound) << Raw(Framed(payload));
    };
    // Entry types outside 1 to 5 are refused, both on a Do's payload and on an Undo's.
    payloadRow("entry type 0", move, movePayload, 0, 0, 1);
    payloadRow("entry type 6", undo, undoPayload, 0, 6, 1);
    payloadRow("entry type 255", move, movePayload, 0, 255, 1);
    payloadRow("edit kind 0", move, movePayload, 17, 0, 1);
    payloadRow("edit kind 12", move, movePayload, 17, 12, 1);
    payloadRow("edit kind 255", move, movePayload, 17, 255, 1);
    // A flag byte must be 0 or 1; any other value is refused, not read as true.
    payloadRow("closed 2", move, movePayload, 50, 2, 1);
    payloadRow("closed 255", move, movePayload, 50, 255, 1);
    payloadRow("segment closed 2", insert, insertPayload, wholeClosed, 2, 1);
    // The bytes left after the name length field, plus one: for the 115-byte payload, 115 - 51 - 4
    // + 1 = 61.
    payloadRow("name one byte longer than the payload", insert, insertPayload, nameLength,
               insertPayload.size() - nameLength - 4 + 1, 4);
    payloadRow("name length 0xFFFFFFFF", insert, insertPayload, nameLength, 0xFFFFFFFFu, 4);
    payloadRow("code one byte longer than the payload", insert, insertPayload, codeLength,
               insertPayload.size() - codeLength - 4 + 1, 4);
    // Counts of 3, 1 and 0 against bytes for two vertices: the vertices must use the payload
    // exactly, neither running past it nor leaving bytes over.
    payloadRow("one vertex more than the payload holds", insert, insertPayload, count, 3, 4);
    payloadRow("vertex count 0xFFFFFFFF", insert, insertPayload, count, 0xFFFFFFFFu, 4);
    payloadRow("one vertex fewer: bytes left over", insert, insertPayload, count, 1, 4);
    payloadRow("no vertices: bytes left over", insert, insertPayload, count, 0, 4);

    // Reframed with a matching length and checksum, so only the payload's own parse can catch the
    // missing byte.
    QTest::newRow("payload cut in the last vertex") << Raw(insert) << Raw(Framed(insertPayload.substr(0, insertPayload.size() - 1)));
    QTest::newRow("a byte after a Do") << Raw(move) << Raw(Framed(movePayload + '\0'));
    QTest::newRow("a byte after an Undo") << Raw(undo) << Raw(Framed(undoPayload + '\0'));
    // Bytes of a Whole appended to a MoveVertex payload must be refused, since MoveVertex carries
    // no Whole.
    QTest::newRow("MoveVertex followed by a Whole") << Raw(move) << Raw(Framed(movePayload + insertPayload.substr(nameLength)));
    // 16 bytes is the type and fifteen of the moment's sixteen; 17 is a Do with its moment but no
    // edit; 50 stops just before the closed flag.
    QTest::newRow("Undo without its moment") << Raw(undo) << Raw(Framed(undoPayload.substr(0, 16)));
    QTest::newRow("Do without its edit") << Raw(move) << Raw(Framed(movePayload.substr(0, 17)));
    QTest::newRow("Do cut in its closed flag") << Raw(move) << Raw(Framed(movePayload.substr(0, 50)));
    QTest::newRow("empty payload") << Raw(undo) << Raw(Framed(""));

    std::string wrongChecksum = move;
    // The last byte belongs to the checksum; flipping its low bit leaves the payload untouched.
    wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);
    QTest::newRow("checksum one bit off") << Raw(move) << Raw(wrongChecksum);
    std::string longer = move;
    PutAt(longer, 0, movePayload.size() + 1, 4);
    QTest::newRow("length one more than the bytes") << Raw(move) << Raw(longer);
    // A length one too large must be refused even when enough bytes follow to hold the longer
    // frame.
    QTest::newRow("length one more, bytes to spare") << Raw(move) << Raw(longer + std::string(16, '\0'));
    std::string shorter = move;
    PutAt(shorter, 0, movePayload.size() - 1, 4);
    QTest::newRow("length one less") << Raw(move) << Raw(shorter);
    std::string huge = move;
    PutAt(huge, 0, 0xFFFFFFFFu, 4);
    // A length far beyond the 59 bytes present must be refused as an entry that does not fit.
    QTest::newRow("length 0xFFFFFFFF") << Raw(move) << Raw(huge);
    QTest::newRow("no checksum") << Raw(move) << Raw(move.substr(0, move.size() - 4));
    QTest::newRow("three bytes") << Raw(move) << Raw(move.substr(0, 3));
    QTest::newRow("nothing") << Raw(move) << QByteArray();
    QTest::newRow("zeros") << Raw(move) << QByteArray(64, '\0');
}

// Refused as an entry, and in a log the entries before it stand while nothing from it on does.
void EditRecordTest::malformedEntryRefused()
{
    QFETCH(QByteArray, sound);
    QFETCH(QByteArray, damaged);
    // Both parses use the same variable: the sound one sets it to its length, and a refusal must
    // reset it to 0.
    std::size_t consumed = 99;
    QVERIFY(ParseEditEntry(Std(sound), consumed));
    QCOMPARE(consumed, std::size_t(sound.size()));
    QVERIFY(!ParseEditEntry(Std(damaged), consumed));
    QCOMPARE(consumed, std::size_t(0));

    if (damaged.isEmpty())
        return; // in a log, no bytes are no entry at all
    const std::string first = SerialiseEditEntry(DoEntry(FullEdit(EditKind::DeleteSegment, 0)));
    // A good entry, the damaged one, then the sound one: reading stops at the damage and does not
    // pick up again, so the sound entry after it counts as damaged bytes.
    const EditLogContents contents = ParseEditLog(first + Std(damaged) + Std(sound));
    QCOMPARE(contents.Entries.size(), std::size_t(1));
    QCOMPARE(contents.SoundBytes, std::uint64_t(first.size()));
    QCOMPARE(contents.DamagedBytes, std::uint64_t(damaged.size() + sound.size()));
}

// A log cut at any byte, as a crash leaves it, gives back exactly the actions that end before
// the cut: a group cut through does not come back in part.
void EditRecordTest::everyCutReadsBackTheWholeEntriesBeforeIt()
{
    const LogBytes log = Joined(SmallLog());
    // Every cut from 0 bytes to the whole log inclusive; a cut inside the three-edit group drops
    // the whole group and counts its bytes as damaged.
    for (std::size_t cut = 0; cut <= log.Bytes.size(); ++cut) {
        std::size_t soundBytes = 0;
        const std::vector<EditEntry> expected = EntriesWithin(log, cut, soundBytes);
        const EditLogContents contents = ParseEditLog(std::string_view(log.Bytes).substr(0, cut));
        QCOMPARE(Describe(contents.Entries), Describe(expected));
        QCOMPARE(contents.SoundBytes, std::uint64_t(soundBytes));
        QCOMPARE(contents.DamagedBytes, std::uint64_t(cut - soundBytes));
    }
}

// Any one byte changed to any other value: the action it falls in is refused (a group whole)
// and the log reads back the actions before it, never an entry that was not written.
void EditRecordTest::everySingleByteChangeReadsBackFewerEntries()
{
    const LogBytes log = Joined(SmallLog());
    std::size_t actionStart = 0, action = 0;
    for (std::size_t at = 0; at < log.Bytes.size(); ++at) {
        // Moves to the next action when `at` reaches the current action's end, so actionStart is
        // always where the action holding byte `at` begins.
        if (at == log.ActionEnds[action])
            actionStart = log.ActionEnds[action++];
        std::size_t soundBytes = 0;
        // The entries of the actions wholly before the changed byte, the only ones that may come
        // back.
        const std::size_t expected = EntriesWithin(log, actionStart, soundBytes).size();
        std::string changed = log.Bytes;
        for (int delta = 1; delta < 256; ++delta) {
            // Each delta overwrites the same byte from the original, so every parse sees exactly
            // one byte changed; 255 values per byte cover every other value.
            changed[at] = static_cast<char>(log.Bytes[at] ^ delta);
            const EditLogContents contents = ParseEditLog(changed);
            // Compared by their bytes, which stand for every bit of every field (roundTrip).
            std::string readBack;
            for (const EditEntry &entry : contents.Entries)
                readBack += SerialiseEditEntry(entry);
            if (contents.SoundBytes != soundBytes || contents.Entries.size() != expected
                || readBack != log.Bytes.substr(0, soundBytes))
                QFAIL(qPrintable(QString("byte %1 xor %2: %3 entries, %4 sound bytes; expected %5")
                                     .arg(at).arg(delta).arg(contents.Entries.size()).arg(contents.SoundBytes).arg(soundBytes)));
        }
    }
}

// Runs the slots without creating a QApplication, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(EditRecordTest)
#include "tst_editrecord.moc"
