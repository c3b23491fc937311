// Following lines on one scan: Follow Lines' presses as the window makes them, for people, and
// the line-following cases of the benchmark table, each of which bench_table starts in a fresh
// process once per run.
//
//   bench_trace trace FILE X0 Y0 X1 Y1 [X2 Y2 ...]
//       File > Open of FILE, a calibration whose map co-ordinates are the pixels themselves,
//       Digitize > New Segment with Follow Lines on, then at each position in turn what a press
//       there does in the window at 1:1: the pointer comes to rest there (LineFollowing::
//       PointerAt), then the press (LineFollowing::Press), both with a snap radius of 8 pixels.
//       The first press begins the segment. Prints the segment's points as the journal holds
//       them, "x y" a line (column and row from the top left), read back from the journal file
//       in a scratch folder; each press's steps and times go to standard error. A refused file
//       prints the error box's text, exit 1.
//   bench_trace snap FILE X0 Y0 X1 Y1
//       LineFollower::Snap of 101 presses spread along the line from (X0, Y0) to (X1, Y1), each
//       up to 5 pixels to one side of it: snap_ns (median), snapped (how many found a line),
//       farthest_along_px (the farthest a snapped centre lies along the line from its press)
//   bench_trace follow FILE X0 Y0 X1 Y1
//       the preview from scratch: a fresh follower started on the line at (X0, Y0), followed to
//       the pointer at (X1, Y1); then the pointer moving on along the line 20 pixels at a time
//   bench_trace skeleton FILE X0 Y0 X1 Y1
//       the same way found by OpenCV: the window around it binarised and thinned, the way
//       walked over the skeleton's pixels (when the benchmarks were built with OpenCV)
//
// The table's cases print one line of key=value figures (times in nanoseconds, memory in KiB);
// a refused file prints "refused=" and the message instead. Open starts building the reduced
// copies in the background; every case waits for them to be built first, as a user traces on a
// sheet already shown.

#include "app/DigitizerContext.h"
#include "calibration/CalibrationModel.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/JournalRecord.h"
#include "digitizing/LineFollowing.h"
#include "digitizing/SnapRadius.h"
#include "Measuring.h"
#include "Refusal.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"
#include "tracing/LineFollower.h"
#include "view/MapPicture.h"
#ifdef QORN_BENCH_OPENCV
#include "SkeletonRoute.h"
#endif

#include <QCoreApplication>
#include <QPoint>
#include <QPointF>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The snap radius the window uses at 1:1, in image pixels.
const int SnapRadiusAtActualPixels = SnapRadius(Zoom());
// Fresh followers timed per process (the first also for memory), and OpenCV routes likewise.
constexpr int FreshRepeats = 5;
// The pointer moving on along an already followed line: this many moves of this many pixels.
constexpr int Moves = 25;
constexpr int MovePixels = 20;
// Presses timed for the snap.
constexpr int SnapPresses = 101;
// Around the line, the window OpenCV binarises: the snap radius and a thick line's width.
constexpr int SkeletonMargin = 16;

double Length(QPointF vector)
{
    return std::hypot(vector.x(), vector.y());
}

double PathLength(const std::vector<QPointF> &path)
{
    double length = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        length += Length(path[i] - path[i - 1]);
    return length;
}

// Open builds the reduced copies on background threads: waits until the process has been
// nearly idle for a while, so that neither their time nor their memory is counted as tracing.
void AwaitReducedCopies()
{
    constexpr int IntervalUs = 20000;
    for (int tries = 0; tries < 500; ++tries) {
        const std::int64_t before = CpuNs();
        ::usleep(IntervalUs);
        if (CpuNs() - before < 1000000)
            return;
    }
}

// A scan opened as File > Open opens it, its reduced copies built.
struct OpenedScan {
    MapPicture Picture;
    std::string Refusal;

    explicit OpenedScan(const std::string &path)
    {
        Refusal = RefusalText([&] { Picture.Load(path); });
        if (Refusal.empty())
            AwaitReducedCopies();
    }
};

// As a first press and the pointer's first move after it: the line's ink and centre where the
// press snapped, and the follower started there. False when no line is there.
bool StartOnLine(LineFollower &follower, QPoint press)
{
    const auto snapped = follower.Snap(press, SnapRadiusAtActualPixels);
    if (!snapped)
        return false;
    follower.UseInk(snapped->Ink);
    follower.StartFrom(snapped->Centre);
    return follower.Started();
}

QPoint Along(QPoint from, QPoint to, double pixels)
{
    const QPointF way = QPointF(to - from);
    const QPointF step = way / std::max(1e-9, Length(way)) * pixels;
    return (QPointF(to) + step).toPoint();
}

int MeasureSnap(const std::string &path, QPoint from, QPoint to)
{
    OpenedScan scan(path);
    if (!scan.Refusal.empty()) {
        std::cout << "refused=" << scan.Refusal << "\n";
        return 0;
    }
    const LineFollower follower(scan.Picture.Scan());
    const QPointF way = QPointF(to - from);
    const QPointF across = QPointF(-way.y(), way.x()) / std::max(1e-9, Length(way));
    const QPointF along = way / std::max(1e-9, Length(way));
    std::vector<std::int64_t> times;
    int snapped = 0;
    // How far along the line from the press the snapped centre lies: a press beside a line
    // should land across from where it was made.
    double farthestAlong = 0;
    for (int i = 0; i < SnapPresses; ++i) {
        const QPointF onLine = QPointF(from) + way * (double(i) / (SnapPresses - 1));
        const QPoint press = (onLine + across * double(i % 11 - 5)).toPoint();
        const std::int64_t start = NowNs();
        const auto found = follower.Snap(press, SnapRadiusAtActualPixels);
        times.push_back(NowNs() - start);
        if (found) {
            ++snapped;
            const QPointF moved = QPointF(found->Centre - press);
            farthestAlong = std::max(farthestAlong, std::abs(moved.x() * along.x() + moved.y() * along.y()));
        }
    }
    std::cout << "snap_ns=" << Median(times) << " snapped=" << snapped << " presses=" << SnapPresses
              << " farthest_along_px=" << farthestAlong << "\n";
    return 0;
}

int MeasureFollow(const std::string &path, QPoint from, QPoint to)
{
    OpenedScan scan(path);
    if (!scan.Refusal.empty()) {
        std::cout << "refused=" << scan.Refusal << "\n";
        return 0;
    }
    const Picture &picture = scan.Picture.Scan();
    std::vector<std::int64_t> wall, cpu, moves;
    int movesReached = 0;
    long baselineKb = 0, peakBeforeKb = 0, peakKb = 0;
    bool reached = false;
    double pathPixels = 0;
    std::size_t steps = 0, blocks = 0, vertices = 0;
    for (int repeat = 0; repeat < FreshRepeats; ++repeat) {
        const bool first = repeat == 0;
        if (first) {
            baselineKb = ResidentKb();
            peakBeforeKb = PeakResidentKb();
        }
        LineFollower follower(picture);
        if (!StartOnLine(follower, from)) {
            std::cout << "refused=no line within " << SnapRadiusAtActualPixels << " pixels of " << from.x() << " " << from.y() << "\n";
            return 0;
        }
        const std::int64_t cpuStart = CpuNs();
        const std::int64_t start = NowNs();
        follower.Follow(to, SnapRadiusAtActualPixels);
        wall.push_back(NowNs() - start);
        cpu.push_back(CpuNs() - cpuStart);
        if (!first)
            continue;
        reached = follower.HasPreview();
        pathPixels = PathLength(follower.PreviewPath());
        steps = follower.StepsTaken();
        blocks = follower.InkBlocks();
        vertices = follower.Vertices().size();
        for (int move = 1; move <= Moves; ++move) {
            const QPoint pointer = Along(from, to, double(move * MovePixels));
            const std::int64_t moveStart = NowNs();
            follower.Follow(pointer, SnapRadiusAtActualPixels);
            moves.push_back(NowNs() - moveStart);
            movesReached += follower.HasPreview() ? 1 : 0;
        }
        peakKb = PeakResidentKb();
    }
    std::cout << "wall_ns=" << Median(wall) << " cpu_ns=" << Median(cpu) << " first_ns=" << wall.front()
              << " reached=" << (reached ? 1 : 0) << " path_px=" << pathPixels << " steps=" << steps
              << " blocks=" << blocks << " vertices=" << vertices << " rss_base_kb=" << baselineKb
              << " rss_peak_before_kb=" << peakBeforeKb << " rss_peak_kb=" << peakKb
              << " rss_kb=" << peakKb - baselineKb << " move_ns=" << Median(moves) << " moves=" << Moves
              << " moves_reached=" << movesReached << "\n";
    return 0;
}

int MeasureSkeleton([[maybe_unused]] const std::string &path, [[maybe_unused]] QPoint from,
                    [[maybe_unused]] QPoint to)
{
#ifdef QORN_BENCH_OPENCV
    OpenedScan scan(path);
    if (!scan.Refusal.empty()) {
        std::cout << "refused=" << scan.Refusal << "\n";
        return 0;
    }
    const Picture &picture = scan.Picture.Scan();
    std::vector<std::int64_t> wall, cpu;
    long baselineKb = 0, peakBeforeKb = 0, peakKb = 0;
    SkeletonRoute first;
    for (int repeat = 0; repeat < FreshRepeats; ++repeat) {
        if (repeat == 0) {
            baselineKb = ResidentKb();
            peakBeforeKb = PeakResidentKb();
        }
        const std::int64_t cpuStart = CpuNs();
        const std::int64_t start = NowNs();
        const SkeletonRoute route = FollowBySkeleton(picture, from, to, SnapRadiusAtActualPixels, SkeletonMargin);
        wall.push_back(NowNs() - start);
        cpu.push_back(CpuNs() - cpuStart);
        if (repeat == 0) {
            peakKb = PeakResidentKb();
            first = route;
        }
    }
    std::cout << "wall_ns=" << Median(wall) << " cpu_ns=" << Median(cpu) << " first_ns=" << wall.front()
              << " reached=" << (first.Reached ? 1 : 0) << " path_px=" << first.PathPixels
              << " skeleton_px=" << first.SkeletonPixels << " window_width=" << first.Window.width()
              << " window_height=" << first.Window.height() << " rss_base_kb=" << baselineKb
              << " rss_peak_before_kb=" << peakBeforeKb << " rss_peak_kb=" << peakKb
              << " rss_kb=" << peakKb - baselineKb << "\n";
#else
    std::cout << "refused=OpenCV not installed\n";
#endif
    return 0;
}

// A calibration whose map co-ordinates are the pixels themselves (rows counted up from the
// bottom, as map north is up): the whole picture's corners, typed as its size in pixels, set
// as the calibration procedure leaves them when accepted.
void CalibrateByPixels(DigitizerState &state, int width, int height)
{
    state.SWPixel = {0, 0};
    state.NEPixel = {width, height};
    state.NWPixel = {0, height};
    state.SEPixel = {width, 0};
    state.MapSW = {0.0, 0.0};
    state.MapNE = {double(width), double(height)};
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        throw std::runtime_error("the calibration by pixels was refused");
    state.Calibrating = false;
}

std::vector<JournalRecord> ReadJournalFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the journal " + path);
    std::vector<JournalRecord> records;
    JournalRecord::Bytes bytes{};
    while (file.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size())))
        records.push_back(JournalRecord::Deserialise(bytes.data()));
    return records;
}

int TraceForPeople(const std::string &path, const std::vector<QPoint> &presses)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot make a scratch folder");
    DigitizerState state;
    RecordingView view;
    ScriptedPrompts prompts;
    MapPicture picture;
    DigitizerContext ctx{state, view, prompts, picture, path, {}};

    const std::string refusal = RefusalText([&] { picture.Load(path); });
    if (!refusal.empty()) {
        std::cout << refusal << "\n";
        return 1;
    }
    for (const QPoint press : presses) {
        if (press.x() < 0 || press.y() < 0 || press.x() >= picture.Width() || press.y() >= picture.Height()) {
            std::cerr << "bench_trace: " << press.x() << " " << press.y() << " lies outside the picture ("
                      << picture.Width() << " x " << picture.Height() << ")\n";
            return 2;
        }
    }
    ResetDocument(state, view);
    state.WorkDir = folder.path().toStdString() + "/";
    state.JournalFile.CreateJournal(state.WorkDir);
    state.Document.Start(state.WorkDir);
    CalibrateByPixels(state, picture.Width(), picture.Height());
    Points1Click(ctx);
    if (!state.Digitizing)
        throw std::runtime_error("New Segment did not start digitizing");
    AwaitReducedCopies();

    LineFollowing following;
    following.SetOn(true);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const QPoint press = presses[i];
        const std::size_t stepsBefore = following.StepsTaken();
        const std::int32_t pointsBefore = state.JournalFile.CountPoints();
        const std::int64_t start = NowNs();
        following.PointerAt(ctx, press, SnapRadiusAtActualPixels);
        const std::int64_t previewed = NowNs();
        following.Press(ctx, press, SnapRadiusAtActualPixels);
        const std::int64_t pressed = NowNs();
        std::fprintf(stderr, "press %zu at %d %d: %zu steps, %.3f ms (preview %.3f ms, press %.3f ms), %d points\n",
                     i + 1, press.x(), press.y(), following.StepsTaken() - stepsBefore,
                     double(pressed - start) / 1e6, double(previewed - start) / 1e6, double(pressed - previewed) / 1e6,
                     int(state.JournalFile.CountPoints() - pointsBefore));
    }
    for (const std::string &question : prompts.Log)
        std::cerr << "asked: " << question << "\n";

    for (const JournalRecord &record : ReadJournalFile(state.JournalFile.Path()))
        std::cout << record.PixelX << " " << record.PixelY << "\n";
    return 0;
}

int Usage()
{
    std::cerr << "usage: bench_trace trace FILE X0 Y0 X1 Y1 [X2 Y2 ...]\n"
                 "       bench_trace snap|follow|skeleton FILE X0 Y0 X1 Y1\n";
    return 2;
}

std::vector<QPoint> PositionsFrom(const std::vector<std::string> &words)
{
    std::vector<QPoint> positions;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        positions.emplace_back(std::stoi(words[i]), std::stoi(words[i + 1]));
    return positions;
}

} // namespace

int main(int argc, char **argv)
{
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 6 || args.size() % 2 != 0)
        return Usage();
    const std::string &mode = args[0];
    const std::string &path = args[1];
    try {
        const std::vector<QPoint> positions = PositionsFrom({args.begin() + 2, args.end()});
        if (mode == "trace")
            return TraceForPeople(path, positions);
        if (positions.size() != 2)
            return Usage();
        if (mode == "snap")
            return MeasureSnap(path, positions[0], positions[1]);
        if (mode == "follow")
            return MeasureFollow(path, positions[0], positions[1]);
        if (mode == "skeleton")
            return MeasureSkeleton(path, positions[0], positions[1]);
    } catch (const std::exception &error) {
        std::cerr << "bench_trace " << mode << ": " << error.what() << "\n";
        return 3;
    }
    return Usage();
}
