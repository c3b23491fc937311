#pragma once
// A digitizing session run through the real commands on a document without windows: Open,
// a calibration, then a reproducible run of New Segment, presses, Close Polygon, Undo,
// re-calibration and Save drawn from a seed. The killed-session test runs it in a child
// process and again in itself as the uninterrupted reference; the start-up tests use it to
// leave a journal behind.

#include "app/DigitizerContext.h"
#include "app/ShellCommands.h"
#include "calibration/CalibrationProcedure.h"
#include "digitizing/DigitizingCommands.h"
#include "export/BoundarySave.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace SessionScript {

constexpr int MapWidth = 400;
constexpr int MapHeight = 300;

inline std::string FixedDay()
{
    return "15/12/2026";
}

// Writes the session's bitmap: a grey sheet with darker lines, so drawing shows against it.
inline bool WriteMap(const QString &path)
{
    QImage image(MapWidth, MapHeight, QImage::Format_RGB32);
    image.fill(qRgb(200, 200, 200));
    for (int y = 0; y < MapHeight; y += 25)
        for (int x = 0; x < MapWidth; ++x)
            image.setPixel(x, y, qRgb(90, 90, 90));
    return image.save(path, "BMP");
}

// A folder of the test's own holding the session's map, current while it lives: where the
// journal, its recovery files and the kept copies of a session lie.
class WorkFolder {
public:
    WorkFolder()
        : previous_(QDir::currentPath())
        , ready_(folder_.isValid() && QDir::setCurrent(folder_.path()) && WriteMap(folder_.filePath("map.bmp")))
    {
    }
    ~WorkFolder() { QDir::setCurrent(previous_); }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool Ready() const { return ready_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString &name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
    bool ready_;
};

// The whole document the commands work on.
struct Document {
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};
};

enum class Kind { Open, Calibrate, NewSegment, Press, Close, Undo, Save };

struct Step {
    Kind What = Kind::Press;
    int X = 0;
    int Y = 0;
    int Variant = 0; // which calibration
};

// Open and a calibration, then `count` commands drawn from `seed`. Presses never land on the
// segment's first point, which a recovered journal could not tell from Close Polygon.
inline std::vector<Step> Steps(std::uint32_t seed, int count)
{
    std::mt19937 random(seed);
    std::vector<Step> steps{{Kind::Open}, {Kind::Calibrate}, {Kind::NewSegment}};
    std::uniform_int_distribution<int> column(0, MapWidth - 1), row(0, MapHeight - 1), percent(0, 99);
    int calibrations = 1;
    for (int i = 0; i < count; ++i) {
        const int roll = percent(random);
        Step step;
        if (roll < 55) {
            step = {Kind::Press, column(random), row(random)};
        } else if (roll < 63) {
            step = {Kind::NewSegment};
        } else if (roll < 73) {
            step = {Kind::Close};
        } else if (roll < 92) {
            step = {Kind::Undo};
        } else if (roll < 97) {
            step = {Kind::Save};
        } else {
            step = {Kind::Calibrate, 0, 0, calibrations++};
        }
        steps.push_back(step);
    }
    return steps;
}

// Runs one step with the answers its questions need. The bitmap and the boundary file are
// named by absolute paths, the same in every run, since Save writes the bitmap's path.
inline void Run(Document &doc, const Step &step, const std::string &bitmap, const std::string &boundary)
{
    DigitizerContext &ctx = doc.Ctx;
    switch (step.What) {
    case Kind::Open:
        doc.Prompts.OpenAnswers = {bitmap};
        Open1Click(ctx);
        break;
    case Kind::Calibrate: {
        // Square corners a little off true, so the scales and slopes are no round numbers.
        const int v = step.Variant;
        doc.Prompts.MessageAnswers = {ModalResult::Yes};
        if (!doc.State.Calibrated)
            doc.Prompts.MessageAnswers.clear();
        doc.Prompts.CoordinateAnswers = {{true, std::to_string(250 + v), "300.25", v % 2 == 1},
                                         {true, "280.5", std::to_string(325 + 3 * v) + ".75", false}};
        CalibrateClick(ctx);
        MapMouseDown(ctx, 20 + v, 280);
        MapMouseDown(ctx, 380, 21 + v);
        MapMouseDown(ctx, 21, 20);
        MapMouseDown(ctx, 379 - v, 281);
        doc.Prompts.MessageAnswers.clear();
        break;
    }
    case Kind::NewSegment:
        Points1Click(ctx);
        break;
    case Kind::Press: {
        int x = step.X;
        if (!doc.State.SegmentStart && doc.State.SegmentFirstPixel == PixelPosition{x, step.Y})
            x = (x + 1) % MapWidth;
        MapMouseDown(ctx, x, step.Y);
        break;
    }
    case Kind::Close:
        ClosePolygon1Click(ctx);
        break;
    case Kind::Undo:
        Undo1Click(ctx);
        break;
    case Kind::Save:
        if (!doc.State.Saved) {
            doc.Prompts.SaveAnswers = {boundary};
            if (doc.State.BoundaryFileName.empty())
                SaveAs1Click(ctx);
            else
                Save1Click(ctx);
        }
        break;
    }
}

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace SessionScript
