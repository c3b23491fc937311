/*
 * Segments round-trip through short texts: DocumentText writes them, and ParseSegments reads them
 * back. Because At supplies the usual map position, a vertex's map part is written only when it
 * differs from At's. Randomness draws every document and edit from one seeded mt19937, so a seed
 * replays a run. AnyFittingEdit keeps drawing until a kind's own conditions hold in the given
 * document. The brute-force nearest searches scan every vertex or edge in two passes, and the
 * QTest toString specializations print documents and edits in the text form when a comparison
 * fails.
 */
#pragma once
// What the document's tests share: documents written as short texts, random documents and
// random edits that fit them (chosen by rules of the tests' own, not by asking the document),
// the nearest vertex and edge found by looking at every one, and readable failures.

#include "document/Edit.h"
#include "document/SegmentDocument.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Lets Edit values be held in a QVariant, as QTest data tables need for QFETCH.
Q_DECLARE_METATYPE(Edit)

namespace DocumentTesting {

// The map position the tests give a pixel: a calibration of 25 m pixels, in kilometres.
inline Vertex At(int x, int y)
{
    // Map y falls as the pixel row grows; for example, At(100, 40) gives map 252.5, 299.0.
    return {x, y, 250.0 + x * 0.025, 300.0 - y * 0.025};
}

inline QString VertexText(const Vertex &v)
{
    QString text = QString("%1,%2").arg(v.PixelX).arg(v.PixelY);
    const Vertex usual = At(v.PixelX, v.PixelY);
    // Compares bit patterns rather than using ==, so -0.0 against 0.0, or any other bit difference
    // from At's position, still writes the "@mapX/mapY" suffix.
    if (std::bit_cast<std::uint64_t>(v.MapX) != std::bit_cast<std::uint64_t>(usual.MapX)
        || std::bit_cast<std::uint64_t>(v.MapY) != std::bit_cast<std::uint64_t>(usual.MapY)) {
        char map[64];
        // 17 significant digits are enough for a double to read back to the same value in
        // ParseVertex.
        std::snprintf(map, sizeof map, "@%.17g/%.17g", v.MapX, v.MapY); // "-0" too, which Qt writes "0"
        text += map;
    }
    return text;
}

// "x,y x,y closed name=N code=C; x,y ..." with each vertex at At(x, y) (or "x,y@mapX/mapY").
inline QString DocumentText(const std::vector<Segment> &segments)
{
    // Segments are joined by "; " and words by spaces; an empty name or code writes no word. A
    // closed triangle named River writes "0,0 10,0 0,10 closed name=River".
    QStringList parts;
    for (const Segment &segment : segments) {
        QStringList words;
        for (const Vertex &v : segment.Vertices)
            words << VertexText(v);
        if (segment.Closed)
            words << "closed";
        if (!segment.Name.empty())
            words << "name=" + QString::fromStdString(segment.Name);
        if (!segment.Code.empty())
            words << "code=" + QString::fromStdString(segment.Code);
        parts << words.join(' ');
    }
    return parts.join("; ");
}

inline QString DocumentText(const SegmentDocument &document)
{
    return DocumentText(document.Segments());
}

inline Vertex ParseVertex(const QString &word)
{
    // The part before '@' must be exactly "x,y" or the test aborts; an optional part after it
    // gives "mapX/mapY". Non-numeric fields read as 0.
    const QStringList at = word.split('@');
    const QStringList xy = at[0].split(',');
    if (xy.size() != 2)
        qFatal("bad vertex in a test document: %s", qPrintable(word));
    // Map coordinates start from At and are replaced only when written, which mirrors VertexText.
    Vertex v = At(xy[0].toInt(), xy[1].toInt());
    if (at.size() == 2) {
        const QStringList map = at[1].split('/');
        v.MapX = map[0].toDouble();
        v.MapY = map[1].toDouble();
    }
    return v;
}

inline Segment ParseSegment(const QString &text)
{
    Segment segment;
    // Words may come in any order, and any word that is not a keyword is a vertex, so vertices
    // keep their written order. A repeated name= or code= keeps the last one, and a name or code
    // must contain no space or ';' to read back intact.
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts)) {
        if (word == "closed")
            segment.Closed = true;
        else if (word.startsWith("name="))
            segment.Name = word.mid(5).toStdString();
        else if (word.startsWith("code="))
            segment.Code = word.mid(5).toStdString();
        else
            segment.Vertices.push_back(ParseVertex(word));
    }
    return segment;
}

inline std::vector<Segment> ParseSegments(const QString &text)
{
    std::vector<Segment> segments;
    for (const QString &part : text.split(';', Qt::SkipEmptyParts))
        segments.push_back(ParseSegment(part));
    return segments;
}

inline SegmentDocument ParseDocument(const QString &text)
{
    return SegmentDocument(ParseSegments(text));
}

// Gives "?" for a value outside the listed kinds, such as an integer cast to EditKind.
inline const char *KindText(EditKind kind)
{
    switch (kind) {
    case EditKind::AppendVertex: return "AppendVertex";
    case EditKind::RemoveLastVertex: return "RemoveLastVertex";
    case EditKind::MoveVertex: return "MoveVertex";
    case EditKind::InsertVertex: return "InsertVertex";
    case EditKind::DeleteVertex: return "DeleteVertex";
    case EditKind::InsertSegment: return "InsertSegment";
    case EditKind::DeleteSegment: return "DeleteSegment";
    case EditKind::SplitSegment: return "SplitSegment";
    case EditKind::JoinSegments: return "JoinSegments";
    case EditKind::SetClosed: return "SetClosed";
    case EditKind::SetAttributes: return "SetAttributes";
    }
    return "?";
}

inline QString EditText(const Edit &edit)
{
    // Prints every field whatever the kind, so fields the kind does not use show their defaults.
    // Whole is printed as a one-segment document.
    return QString("%1(segment %2, index %3, at %4, closed %5, whole {%6})")
        .arg(KindText(edit.Kind))
        .arg(edit.Segment)
        .arg(edit.Index)
        .arg(VertexText(edit.Position))
        .arg(edit.Closed)
        .arg(DocumentText(std::vector<Segment>{edit.Whole}));
}

// Edits built field by field, as a command would build them.
inline Edit Append(std::uint32_t segment, int x, int y)
{
    // Each builder sets only the fields its kind reads; the rest are whatever MakeEdit gives.
    Edit edit = MakeEdit(EditKind::AppendVertex, segment);
    edit.Position = At(x, y);
    return edit;
}
// Takes no segment, unlike the other builders.
inline Edit RemoveLast() { return MakeEdit(EditKind::RemoveLastVertex); }
inline Edit Move(std::uint32_t segment, std::uint32_t index, int x, int y)
{
    Edit edit = MakeEdit(EditKind::MoveVertex, segment, index);
    edit.Position = At(x, y);
    return edit;
}
inline Edit Insert(std::uint32_t segment, std::uint32_t index, int x, int y)
{
    Edit edit = MakeEdit(EditKind::InsertVertex, segment, index);
    edit.Position = At(x, y);
    return edit;
}
inline Edit Delete(std::uint32_t segment, std::uint32_t index) { return MakeEdit(EditKind::DeleteVertex, segment, index); }
inline Edit InsertSegment(std::uint32_t segment, const QString &whole)
{
    Edit edit = MakeEdit(EditKind::InsertSegment, segment);
    // Whole is given in the same text form as a document segment, e.g. "0,0 5,5 closed".
    edit.Whole = ParseSegment(whole);
    return edit;
}
inline Edit DeleteSegment(std::uint32_t segment) { return MakeEdit(EditKind::DeleteSegment, segment); }
inline Edit Split(std::uint32_t segment, std::uint32_t index) { return MakeEdit(EditKind::SplitSegment, segment, index); }
inline Edit Join(std::uint32_t segment) { return MakeEdit(EditKind::JoinSegments, segment); }
inline Edit SetClosed(std::uint32_t segment, bool closed)
{
    Edit edit = MakeEdit(EditKind::SetClosed, segment);
    edit.Closed = closed;
    return edit;
}
inline Edit SetAttributes(std::uint32_t segment, const std::string &name, const std::string &code)
{
    Edit edit = MakeEdit(EditKind::SetAttributes, segment);
    // Only Whole's name and code are set, so its vertices stay empty.
    edit.Whole.Name = name;
    edit.Whole.Code = code;
    return edit;
}

// Random documents and edits over a sheet of `Extent` pixels square, now and then with a vertex
// repeated exactly, so that shared and closing vertices come up.
struct Randomness {
    // Every draw goes through this one engine in a fixed order, so the same seed and calls give
    // the same documents and edits.
    std::mt19937 Engine;
    int Extent = 2000;

    explicit Randomness(unsigned seed, int extent = 2000)
        : Engine(seed), Extent(extent)
    {
    }

    // Uniform over 0 to bound - 1, so callers must pass a bound of at least 1.
    int Below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(Engine); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(Engine); }

    Vertex AnyVertex(const SegmentDocument *document = nullptr)
    {
        // About 15% of the time, an existing vertex is copied exactly, map bits included, so edits
        // create coinciding vertices.
        if (document && document->PointCount() > 0 && Chance(0.15)) {
            const Segment &segment = document->Segment(std::size_t(Below(int(document->SegmentCount()))));
            return segment.Vertices[std::size_t(Below(int(segment.Vertices.size())))];
        }
        return At(Below(Extent), Below(Extent));
    }

    // Two of the four entries are empty, so about half of the drawn names and codes are blank.
    std::string AnyName() { return std::vector<std::string>{"", "", "River", "Road"}[std::size_t(Below(4))]; }
    std::string AnyCode() { return std::vector<std::string>{"", "", "R1", "B7"}[std::size_t(Below(4))]; }

    // A walk of short steps, as a line is digitized.
    Segment AnySegment(int maxVertices)
    {
        Segment segment;
        // Draws 1 to maxVertices vertices.
        const int count = 1 + Below(maxVertices);
        Vertex v = At(Below(Extent), Below(Extent));
        for (int i = 0; i < count; ++i) {
            segment.Vertices.push_back(v);
            // Each step moves -80 to 80 pixels per axis, clamped to the sheet; from x = 10, a step
            // of -80 lands at 0, not -70.
            v = At(std::clamp(v.PixelX + Below(161) - 80, 0, Extent - 1), std::clamp(v.PixelY + Below(161) - 80, 0, Extent - 1));
        }
        // About 30% of segments are closed, single-vertex ones included.
        segment.Closed = Chance(0.3);
        segment.Name = AnyName();
        segment.Code = AnyCode();
        return segment;
    }

    SegmentDocument AnyDocument(int maxSegments, int maxVertices)
    {
        std::vector<Segment> segments;
        // Draws 0 to maxSegments inclusive, so empty documents come up.
        const int count = Below(maxSegments + 1);
        for (int i = 0; i < count; ++i)
            segments.push_back(AnySegment(maxVertices));
        return SegmentDocument(std::move(segments));
    }

    // An edit that fits `document`, of a kind chosen at random among those that can; documents
    // past `maxPoints` vertices are given deletions rather than more vertices.
    Edit AnyFittingEdit(const SegmentDocument &document, std::size_t maxPoints = 400)
    {
        const auto &segments = document.Segments();
        const int count = int(segments.size());
        for (;;) {
            // Draws an integer from 1 to 11 and casts it; a value that matches no case below falls
            // out of the switch and the loop draws again.
            const auto kind = static_cast<EditKind>(1 + Below(11));
            const bool growing = kind == EditKind::AppendVertex || kind == EditKind::InsertVertex
                || kind == EditKind::InsertSegment || kind == EditKind::SplitSegment;
            // Past maxPoints, growing kinds are redrawn, which keeps long random runs bounded in
            // size.
            if (growing && document.PointCount() > maxPoints)
                continue;
            // In an empty document, s is 0 and n is 0, so every kind that needs a vertex is
            // rejected.
            const std::uint32_t s = count > 0 ? std::uint32_t(Below(count)) : 0;
            const int n = count > 0 ? int(segments[s].Vertices.size()) : 0;
            Edit edit = MakeEdit(kind, s);
            switch (kind) {
            case EditKind::AppendVertex:
                // The target may equal count, one past the last segment.
                edit.Segment = std::uint32_t(Below(count + 1));
                edit.Position = AnyVertex(&document);
                return edit;
            case EditKind::RemoveLastVertex:
                if (count == 0)
                    continue;
                return MakeEdit(kind);
            case EditKind::MoveVertex:
            case EditKind::InsertVertex:
                if (count == 0)
                    continue;
                // Move picks one of the n existing indices; Insert may also pick n, after the last
                // vertex.
                edit.Index = std::uint32_t(Below(kind == EditKind::MoveVertex ? n : n + 1));
                edit.Position = AnyVertex(&document);
                return edit;
            case EditKind::DeleteVertex:
                // Requiring two vertices means the edit never removes a segment's only vertex; it
                // also rejects empty documents, where n is 0.
                if (n < 2)
                    continue;
                edit.Index = std::uint32_t(Below(n));
                return edit;
            case EditKind::InsertSegment:
                edit.Segment = std::uint32_t(Below(count + 1));
                edit.Whole = AnySegment(6);
                return edit;
            case EditKind::DeleteSegment:
                if (count == 0)
                    continue;
                return edit;
            case EditKind::SetClosed:
                if (count == 0)
                    continue;
                // May draw the segment's current value, so some edits leave closure unchanged.
                edit.Closed = Chance(0.5);
                return edit;
            case EditKind::SplitSegment:
                // Only interior vertices of open segments are chosen: with n = 5, the index is 1,
                // 2 or 3.
                if (n < 3 || segments[s].Closed)
                    continue;
                edit.Index = std::uint32_t(1 + Below(n - 2));
                return edit;
            case EditKind::JoinSegments:
                // Looks for the lowest pair of neighbouring segments that are both open, both have
                // at least two vertices, and where the first's last vertex equals the second's
                // first vertex in pixels and map bits, with equal name and code. If no pair
                // qualifies, a new kind is drawn.
                for (int first = 0; first + 1 < count; ++first) {
                    const Segment &a = segments[std::size_t(first)];
                    const Segment &b = segments[std::size_t(first + 1)];
                    const Vertex &end = a.Vertices.back(), &begin = b.Vertices.front();
                    if (!a.Closed && !b.Closed && a.Vertices.size() >= 2 && b.Vertices.size() >= 2
                        && end.PixelX == begin.PixelX && end.PixelY == begin.PixelY
                        && std::bit_cast<std::uint64_t>(end.MapX) == std::bit_cast<std::uint64_t>(begin.MapX)
                        && std::bit_cast<std::uint64_t>(end.MapY) == std::bit_cast<std::uint64_t>(begin.MapY)
                        && a.Name == b.Name && a.Code == b.Code)
                        return MakeEdit(kind, std::uint32_t(first));
                }
                continue;
            case EditKind::SetAttributes:
                if (count == 0)
                    continue;
                edit.Whole.Name = AnyName();
                edit.Whole.Code = AnyCode();
                return edit;
            }
        }
    }
};

// The nearest by looking at every vertex and edge, in long double, ties to the lower segment
// and vertex; the distance of a given vertex or edge, to judge near-ties.
inline long double VertexDistance(const Vertex &v, double x, double y)
{
    // Uses pixel coordinates only, in long double; map positions play no part.
    return std::hypot(static_cast<long double>(x) - v.PixelX, static_cast<long double>(y) - v.PixelY);
}

inline std::optional<long double> EdgeDistance(const Segment &segment, std::size_t index, double x, double y)
{
    const std::size_t n = segment.Vertices.size();
    // Edge i joins vertex i to vertex i + 1. The last index is an edge only when the segment is
    // closed with at least two vertices; a closed three-vertex segment has edges 0, 1 and 2 (2
    // back to 0), an open one has only 0 and 1.
    if (index + 1 >= n && !(segment.Closed && n >= 2 && index + 1 == n))
        return std::nullopt;
    const Vertex &a = segment.Vertices[index];
    const Vertex &b = segment.Vertices[(index + 1) % n];
    const long double ex = b.PixelX - a.PixelX, ey = b.PixelY - a.PixelY;
    const long double px = static_cast<long double>(x) - a.PixelX, py = static_cast<long double>(y) - a.PixelY;
    const long double length2 = ex * ex + ey * ey;
    // Projects onto the edge line and clamps t to [0, 1], so the distance is to the nearest point
    // on the edge. A zero-length edge uses t = 0, the distance to its vertex.
    long double t = length2 > 0 ? (px * ex + py * ey) / length2 : 0;
    t = std::clamp<long double>(t, 0, 1);
    return std::hypot(px - t * ex, py - t * ey);
}

// Index is the vertex index, or the starting vertex of the edge.
struct Nearest {
    std::uint32_t Segment = 0;
    std::uint32_t Index = 0;
    long double Distance = 0;
};

// Within `radius`, the least distance; of those within `tie` of it, the first in document order.
inline std::optional<Nearest> BruteNearestVertex(const SegmentDocument &document, double x, double y, double radius,
                                                 long double tie = 0)
{
    std::optional<Nearest> best;
    // Pass 0 finds the least distance within radius, and strict < keeps the first of exact ties.
    // Pass 1 returns the first vertex in document order within tie of that least, which can lie
    // beyond radius by up to tie. With 5.0 at segment 0 and 4.9 at segment 1 and tie 0.2, segment
    // 0 is returned.
    for (int pass = 0; pass < 2; ++pass) {
        const std::optional<Nearest> least = best;
        for (std::size_t s = 0; s < document.SegmentCount(); ++s) {
            const auto &vertices = document.Segment(s).Vertices;
            for (std::size_t i = 0; i < vertices.size(); ++i) {
                const long double d = VertexDistance(vertices[i], x, y);
                if (pass == 0 && d <= radius && (!best || d < best->Distance))
                    best = Nearest{std::uint32_t(s), std::uint32_t(i), d};
                if (pass == 1 && least && d <= least->Distance + tie)
                    return Nearest{std::uint32_t(s), std::uint32_t(i), d};
            }
        }
    }
    // Reached only when nothing lay within radius, since pass 1 is skipped without a least value,
    // so the result is empty.
    return best;
}

inline std::optional<Nearest> BruteNearestEdge(const SegmentDocument &document, double x, double y, double radius,
                                               long double tie = 0)
{
    std::optional<Nearest> best;
    for (int pass = 0; pass < 2; ++pass) {
        const std::optional<Nearest> least = best;
        for (std::size_t s = 0; s < document.SegmentCount(); ++s) {
            // Tries every vertex index as an edge start; indices that start no edge give nullopt
            // and are skipped.
            for (std::size_t i = 0; i < document.Segment(s).Vertices.size(); ++i) {
                const std::optional<long double> d = EdgeDistance(document.Segment(s), i, x, y);
                if (pass == 0 && d && *d <= radius && (!best || *d < best->Distance))
                    best = Nearest{std::uint32_t(s), std::uint32_t(i), *d};
                if (pass == 1 && least && d && *d <= least->Distance + tie)
                    return Nearest{std::uint32_t(s), std::uint32_t(i), *d};
            }
        }
    }
    return best;
}

} // namespace DocumentTesting

namespace QTest {

// QTest calls this when a comparison fails and deletes the qstrdup copy itself.
template <>
inline char *toString(const SegmentDocument &document)
{
    return qstrdup(DocumentTesting::DocumentText(document).toUtf8().constData());
}

// Failed comparisons of edits print in EditText's form.
template <>
inline char *toString(const Edit &edit)
{
    return qstrdup(DocumentTesting::EditText(edit).toUtf8().constData());
}

} // namespace QTest
