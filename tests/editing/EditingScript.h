#pragma once
// A session of digitizing and editing run through the real commands on a document without
// windows: Open of a white sheet and a calibration, then a reproducible run drawn from a seed of
// New Segment, presses (snapped ones among them), Close Polygon, Undo, Redo and the edits of
// Edit Points, as the window routes them. The model test checks the document after every step;
// the kill test runs the session in a child process and again in itself as the reference.

#include "app/DigitizerContext.h"
#include "app/ShellCommands.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationProcedure.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/SnappedDigitizing.h"
#include "document/DocumentEditError.h"
#include "editing/PointEditing.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace EditingScript {

constexpr int MapWidth = 400;
constexpr int MapHeight = 300;
constexpr double Tolerance = 6; // image pixels, for Edit Points and snapping alike

inline bool WriteMap(const QString &path)
{
    QImage image(MapWidth, MapHeight, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    return image.save(path, "BMP");
}

// The whole document the commands work on, with Edit Points as the window keeps it.
struct Document {
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};
    PointEditing Editing;
};

// Start-up in the current folder, Open of `bitmap` and a calibration whose scales and slopes
// are no round numbers, so that a map position shared bit for bit is no accident.
inline void Begin(Document &doc, const std::string &bitmap)
{
    StartDocument(doc.Ctx);
    doc.Prompts.OpenAnswers = {bitmap};
    Open1Click(doc.Ctx);
    doc.Prompts.CoordinateAnswers = {{true, "250", "300.25", false}, {true, "280.5", "325.75", false}};
    CalibrateClick(doc.Ctx);
    MapMouseDown(doc.Ctx, 20, 280);
    MapMouseDown(doc.Ctx, 380, 21);
    MapMouseDown(doc.Ctx, 21, 20);
    MapMouseDown(doc.Ctx, 379, 281);
}

enum class Kind {
    NewSegment,
    Press,
    SnappedPress,
    Close,
    Undo,
    Redo,
    Move,
    Insert,
    DeleteVertex,
    DeleteSegment,
    Split,
    CloseOrOpen,
    Continue,
};

struct Step {
    Kind What = Kind::Press;
    int X = 0; // a press's pixel, or where a vertex is put down
    int Y = 0;
    std::uint32_t Pick = 0; // which vertex or edge an edit aims at, whatever the document holds then
    bool Snapping = false; // for the edits of Edit Points
};

inline const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::NewSegment: return "N";
    case Kind::Press: return "press";
    case Kind::SnappedPress: return "snapped";
    case Kind::Close: return "C";
    case Kind::Undo: return "U";
    case Kind::Redo: return "R";
    case Kind::Move: return "move";
    case Kind::Insert: return "insert";
    case Kind::DeleteVertex: return "delete";
    case Kind::DeleteSegment: return "delete-segment";
    case Kind::Split: return "split";
    case Kind::CloseOrOpen: return "close-or-open";
    case Kind::Continue: return "continue";
    }
    return "?";
}

inline QString StepText(const Step &step)
{
    return QString("%1(%2,%3 #%4%5)")
        .arg(KindName(step.What))
        .arg(step.X)
        .arg(step.Y)
        .arg(step.Pick % 1000)
        .arg(step.Snapping ? " snapping" : "");
}

// New Segment, then `count` steps drawn from `seed`. `withSnapping` false leaves out the
// snapped presses, which only a window's snapping makes.
inline std::vector<Step> Steps(std::uint32_t seed, int count, bool withSnapping = true)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> column(0, MapWidth - 1), row(0, MapHeight - 1), percent(0, 99);
    std::vector<Step> steps{{Kind::NewSegment}};
    for (int i = 0; i < count; ++i) {
        Step step;
        step.X = column(random);
        step.Y = row(random);
        step.Pick = std::uint32_t(random());
        step.Snapping = percent(random) < 40;
        const int roll = percent(random);
        // Redo mostly follows an Undo, when there is something to bring back.
        const bool afterUndo = steps.back().What == Kind::Undo || steps.back().What == Kind::Redo;
        if (afterUndo && percent(random) < 40)
            step.What = Kind::Redo;
        else if (roll < 30)
            step.What = Kind::Press;
        else if (roll < 40)
            step.What = withSnapping ? Kind::SnappedPress : Kind::Press;
        else if (roll < 45)
            step.What = Kind::NewSegment;
        else if (roll < 52)
            step.What = Kind::Close;
        else if (roll < 62)
            step.What = Kind::Undo;
        else if (roll < 69)
            step.What = Kind::Redo;
        else if (roll < 78)
            step.What = Kind::Move;
        else if (roll < 84)
            step.What = Kind::Insert;
        else if (roll < 89)
            step.What = Kind::DeleteVertex;
        else if (roll < 91)
            step.What = Kind::DeleteSegment;
        else if (roll < 94)
            step.What = Kind::Split;
        else if (roll < 97)
            step.What = Kind::CloseOrOpen;
        else
            step.What = Kind::Continue;
        steps.push_back(step);
    }
    return steps;
}

// The vertex `pick` names, counting every vertex in document order.
inline std::optional<QPoint> PickedVertex(const SegmentDocument &document, std::uint32_t pick)
{
    if (document.PointCount() == 0)
        return std::nullopt;
    std::size_t left = pick % document.PointCount();
    for (const Segment &segment : document.Segments()) {
        if (left < segment.Vertices.size())
            return QPoint(segment.Vertices[left].PixelX, segment.Vertices[left].PixelY);
        left -= segment.Vertices.size();
    }
    return std::nullopt;
}

// The pixel half-way along the edge `pick` names, a closed segment's closing edge included.
inline std::optional<QPoint> PickedEdgeMiddle(const SegmentDocument &document, std::uint32_t pick)
{
    std::vector<std::pair<Vertex, Vertex>> edges;
    for (const Segment &segment : document.Segments()) {
        const std::size_t n = segment.Vertices.size();
        for (std::size_t i = 0; i + 1 < n; ++i)
            edges.emplace_back(segment.Vertices[i], segment.Vertices[i + 1]);
        if (segment.Closed && n > 1)
            edges.emplace_back(segment.Vertices[n - 1], segment.Vertices[0]);
    }
    if (edges.empty())
        return std::nullopt;
    const auto &[a, b] = edges[pick % edges.size()];
    return QPoint((a.PixelX + b.PixelX) / 2, (a.PixelY + b.PixelY) / 2);
}

// Where a press aimed at something lands: a vertex or the middle of an edge, a pixel or two off.
inline QPoint NearSomething(const SegmentDocument &document, const Step &step)
{
    const std::optional<QPoint> aim
        = step.Pick % 2 == 0 ? PickedVertex(document, step.Pick / 2) : PickedEdgeMiddle(document, step.Pick / 2);
    if (!aim)
        return QPoint(step.X, step.Y);
    return QPoint(std::clamp(aim->x() + step.X % 5 - 2, 0, MapWidth - 1),
                  std::clamp(aim->y() + step.Y % 5 - 2, 0, MapHeight - 1));
}

inline bool LandsOnSegmentFirst(const DigitizerState &state, QPoint pixel)
{
    return !state.SegmentStart && state.SegmentFirstPixel == PixelPosition{pixel.x(), pixel.y()};
}

// One of Edit Points' commands, Edit Points on for it as the window has it.
template <typename Action>
void WithEditPoints(Document &doc, Action action)
{
    if (!CanEditPoints(doc.State) || doc.State.Document.Document().SegmentCount() == 0)
        return;
    doc.Editing.SetOn(true);
    try {
        action();
    } catch (const DocumentEditError &) {
        // A split where the segment cannot be split: the window shows why, nothing changed.
    }
    doc.Editing.SetOn(false);
}

// `between` is told when a step is two actions of the user (a vertex put in on a line, then put
// down by a second press), between the two.
inline void Run(Document &doc, const Step &step, const std::function<void()> &between = {})
{
    DigitizerContext &ctx = doc.Ctx;
    DigitizerState &state = doc.State;
    PointEditing &editing = doc.Editing;
    const SegmentDocument &document = state.Document.Document();
    // Takes up (or chooses) whatever lies at the vertex the step picks.
    const auto pressPicked = [&] {
        const std::optional<QPoint> at = PickedVertex(document, step.Pick);
        if (at)
            editing.Press(ctx, *at, Tolerance, step.Snapping);
        return at.has_value();
    };
    switch (step.What) {
    case Kind::NewSegment: Points1Click(ctx); break;
    case Kind::Press: {
        // Never on the segment's first point: a journal cannot tell that from Close Polygon.
        QPoint at(step.X, step.Y);
        if (LandsOnSegmentFirst(state, at))
            at.setX((at.x() + 1) % MapWidth);
        MapMouseDown(ctx, at.x(), at.y());
        break;
    }
    case Kind::SnappedPress: {
        if (!state.Digitizing)
            break;
        const QPoint aim = NearSomething(document, step);
        const std::vector<Vertex> traced = TraceAlongOffer(ctx, aim.x(), aim.y(), Tolerance);
        bool ontoFirst = traced.empty() && LandsOnSegmentFirst(state, SnappedPixel(ctx, aim.x(), aim.y(), Tolerance));
        for (const Vertex &v : traced)
            ontoFirst |= LandsOnSegmentFirst(state, QPoint(v.PixelX, v.PixelY));
        // Back onto the segment's own first point, which is what Close Polygon is for.
        if (ontoFirst)
            ClosePolygon1Click(ctx);
        else
            SnappedDigitizingPress(ctx, aim.x(), aim.y(), Tolerance);
        break;
    }
    case Kind::Close:
        if (state.Digitizing)
            ClosePolygon1Click(ctx);
        break;
    case Kind::Undo: Undo1Click(ctx); break;
    case Kind::Redo: Redo1Click(ctx); break;
    case Kind::Move:
        WithEditPoints(doc, [&] {
            // Near another vertex now and then, which snapping takes.
            QPoint to(step.X, step.Y);
            if (step.Pick % 3 == 0)
                to = NearSomething(document, Step{Kind::Move, step.X, step.Y, step.Pick / 3});
            if (pressPicked()) {
                editing.PointerAt(ctx, to, Tolerance, step.Snapping);
                editing.Release(ctx, to, Tolerance, step.Snapping);
            }
        });
        break;
    case Kind::Insert:
        WithEditPoints(doc, [&] {
            const std::optional<QPoint> middle = PickedEdgeMiddle(document, step.Pick);
            if (!middle)
                return;
            editing.Press(ctx, *middle, Tolerance, step.Snapping);
            // Put down elsewhere by a second press, or left where it went in.
            if (step.Pick % 2 == 0) {
                if (between)
                    between();
                editing.Press(ctx, QPoint(step.X, step.Y), Tolerance, step.Snapping);
            } else {
                editing.Escape();
            }
        });
        break;
    case Kind::DeleteVertex:
        WithEditPoints(doc, [&] {
            if (pressPicked())
                editing.DeleteChosen(ctx);
        });
        break;
    case Kind::DeleteSegment:
        WithEditPoints(doc, [&] {
            if (pressPicked())
                editing.DeleteSegment(ctx);
        });
        break;
    case Kind::Split:
        WithEditPoints(doc, [&] {
            if (pressPicked())
                editing.SplitSegment(ctx);
        });
        break;
    case Kind::CloseOrOpen:
        WithEditPoints(doc, [&] {
            if (pressPicked())
                editing.CloseOrOpenSegment(ctx);
        });
        break;
    case Kind::Continue:
        WithEditPoints(doc, [&] {
            if (pressPicked())
                editing.ContinueSegment(ctx);
        });
        break;
    }
}

// The journal's records as they are on disk.
inline std::vector<JournalRecord> JournalRecords(const DigitizerState &state)
{
    QFile file(QString::fromStdString(state.WorkDir + "digtemp.$$$"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<JournalRecord> records;
    for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
        records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
    return records;
}

} // namespace EditingScript
