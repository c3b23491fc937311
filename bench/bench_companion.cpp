// The companion of a boundary file on 10^6 vertices: WriteCompanionFile and ReadCompanionFile
// of a document of 1000 segments of 1000 vertices each, every second one closed, with a named
// and coded segment each and a history of an entry of 59 bytes a vertex, as the clicks leave
// the edit log. Each case runs in a fresh process of its own so that its peak memory is its
// own; the writes replace the companion the run before left, as every Save but the first does.
//
//   bench_companion [--points N] [--runs N]    in a projected CRS (EPSG:27700, km) and in a
//                                              geographic one (EPSG:4326, degrees): the
//                                              median wall and CPU time and the largest peak
//                                              growth of writing, then of reading back
//   bench_companion case write CRS POINTS FILE one write, in this process: one line of key=value
//   bench_companion case read FILE             one read, likewise
//
// Peak growth is the peak resident memory (VmHWM) after the operation minus the resident
// memory just before it, in MB of 10^6 bytes; it includes what GDAL and PROJ load on first
// use. The target: each within 2 s for 10^6 vertices, and a read growing by little more than
// what it returns: 24 bytes a vertex, and a string of its bytes an entry.

#include "companion/CompanionFile.h"
#include "crs/GdalLibrary.h"
#include "Measuring.h"
#include "Refusal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr long VerticesPerSegment = 1000;
constexpr std::size_t HistoryEntryBytes = 59; // an AppendVertex entry of the edit log
constexpr double Pi = 3.14159265358979323846;

// Open wavy lines and closed near-circles, in kilometres about London or in degrees about
// Birmingham, about a kilometre across either way.
CompanionContents GeneratedContents(long points, bool degrees, const std::string &crs)
{
    CompanionContents contents;
    contents.ScanPath = "/maps/sheet 42.tif";
    contents.Picture = PictureIdentity {20000, 28000, 0x0123456789abcdefULL};
    CompanionCalibration &calibration = contents.Calibration;
    calibration.Calibrated = true;
    calibration.DegreeUnits = degrees;
    calibration.SWPixel = {100, 200};
    calibration.NEPixel = {19900, 27800};
    calibration.NWPixel = {100, 27800};
    calibration.SEPixel = {19900, 200};
    calibration.MapSW = degrees ? MapSWPosition {-1.9, 52.4} : MapSWPosition {530, 180};
    calibration.MapNE = degrees ? MapNEPosition {-1.3, 52.8} : MapNEPosition {570, 220};
    calibration.CoordinateSystemDefinition = crs;
    calibration.BitmapHeaderLine = "100 200 19900 27800";
    calibration.MapHeaderLine = degrees ? "-1.9000 52.4000 -1.3000 52.8000" : "530.0000 180.0000 570.0000 220.0000";
    const double unit = degrees ? 0.01 : 1.0;
    const double originX = degrees ? -1.9 : 530.0;
    const double originY = degrees ? 52.4 : 180.0;
    for (long made = 0, index = 0; made < points; ++index) {
        const long count = std::min(VerticesPerSegment, points - made);
        made += count;
        Segment segment;
        segment.Closed = index % 2 == 1 && count >= 3;
        segment.Name = "Parcel " + std::to_string(index + 1);
        segment.Code = "P" + std::to_string(index % 7);
        const double centreX = originX + static_cast<double>(index % 40) * 1.5 * unit;
        const double centreY = originY + static_cast<double>(index / 40) * 1.5 * unit;
        segment.Vertices.resize(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            Vertex &vertex = segment.Vertices[static_cast<std::size_t>(i)];
            const double t = static_cast<double>(i) / static_cast<double>(count);
            if (segment.Closed) {
                vertex.MapX = centreX + 0.5 * unit * std::cos(2 * Pi * t);
                vertex.MapY = centreY + 0.5 * unit * std::sin(2 * Pi * t);
            } else {
                vertex.MapX = centreX - 0.5 * unit + t * unit;
                vertex.MapY = centreY + 0.1 * unit * std::sin(20 * Pi * t);
            }
            vertex.PixelX = static_cast<std::int32_t>(index * 10 + i);
            vertex.PixelY = static_cast<std::int32_t>(index);
        }
        contents.Segments.push_back(std::move(segment));
    }
    // One entry a vertex, of a click's size: every click is in the edit log.
    for (long i = 0; i < points; ++i) {
        std::string entry(HistoryEntryBytes, '\0');
        for (std::size_t j = 0; j < entry.size(); ++j)
            entry[j] = static_cast<char>((i * 31 + static_cast<long>(j)) & 0xff);
        contents.History.push_back(std::move(entry));
    }
    return contents;
}

struct Figures {
    std::int64_t WallNs = 0;
    std::int64_t CpuNs = 0;
    long GrowthKb = 0;
};

template <typename Operation>
Figures Measured(Operation &&operation)
{
    const long baselineKb = ResidentKb();
    const std::int64_t cpuStart = CpuNs();
    const std::int64_t wallStart = NowNs();
    operation();
    Figures figures;
    figures.WallNs = NowNs() - wallStart;
    figures.CpuNs = CpuNs() - cpuStart;
    figures.GrowthKb = PeakResidentKb() - baselineKb;
    return figures;
}

void PrintFigures(const Figures &figures, const std::string &path)
{
    std::printf("wall_ns=%lld cpu_ns=%lld growth_kb=%ld bytes=%lld\n", static_cast<long long>(figures.WallNs),
                static_cast<long long>(figures.CpuNs), figures.GrowthKb,
                static_cast<long long>(QFileInfo(QString::fromStdString(path)).size()));
}

int RunWrite(const std::string &crs, long points, const std::string &path)
{
    EnsureGdal();
    const CompanionContents contents = GeneratedContents(points, crs == "EPSG:4326", crs);
    Figures figures;
    const std::string refusal = RefusalText([&] { figures = Measured([&] { WriteCompanionFile(path, contents); }); });
    if (!refusal.empty()) {
        std::printf("refused=%s\n", refusal.c_str());
        return 1;
    }
    PrintFigures(figures, path);
    return 0;
}

int RunRead(const std::string &path)
{
    EnsureGdal();
    long vertices = 0;
    Figures figures;
    const std::string refusal = RefusalText([&] {
        figures = Measured([&] {
            const CompanionContents contents = ReadCompanionFile(path);
            // The peak is taken after the contents go, but it is a peak: it counts them.
            for (const Segment &segment : contents.Segments)
                vertices += static_cast<long>(segment.Vertices.size());
        });
    });
    if (!refusal.empty()) {
        std::printf("refused=%s\n", refusal.c_str());
        return 1;
    }
    std::printf("vertices=%ld ", vertices);
    PrintFigures(figures, path);
    return 0;
}

std::map<std::string, std::string> RunInOwnProcess(std::vector<std::string> arguments)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {{"refused", "no pipe"}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    arguments.insert(arguments.begin(), {"bench_companion", "case"});
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    if (spawned != 0)
        return {{"refused", "cannot start a case"}};
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output.rfind("refused=", 0) == 0)
        return {{"refused", output.substr(8)}};
    std::map<std::string, std::string> figures;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find_first_of(" \n", start);
        const std::string pair = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            figures[pair.substr(0, equals)] = pair.substr(equals + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (figures.empty())
        figures["refused"] = "the case printed nothing";
    return figures;
}

// One row of the table: the median of `runs` fresh processes of the case.
void PrintRow(const char *operation, const char *title, const std::vector<std::string> &arguments, int runs,
              long points, double returnedMb)
{
    std::vector<std::int64_t> walls, cpus;
    long growth = 0;
    std::string bytes;
    for (int run = 0; run < runs; ++run) {
        auto figures = RunInOwnProcess(arguments);
        if (figures.count("refused")) {
            std::printf("| %s | %s | refused: %s | | | | |\n", operation, title, figures["refused"].c_str());
            return;
        }
        if (figures.count("vertices") && std::atol(figures["vertices"].c_str()) != points) {
            std::printf("| %s | %s | read %s vertices of %ld | | | | |\n", operation, title,
                        figures["vertices"].c_str(), points);
            return;
        }
        walls.push_back(std::atoll(figures["wall_ns"].c_str()));
        cpus.push_back(std::atoll(figures["cpu_ns"].c_str()));
        growth = std::max(growth, std::atol(figures["growth_kb"].c_str()));
        bytes = figures["bytes"];
    }
    const double wall = static_cast<double>(Median(walls)) / 1e9;
    const double growthMb = static_cast<double>(growth) * 1024 / 1e6;
    const bool met = wall <= 2.0 * static_cast<double>(points) / 1e6;
    std::printf("| %s | %s | %.3f | %.3f | %.1f | %.1f | %.1f | %s |\n", operation, title, wall,
                static_cast<double>(Median(cpus)) / 1e9, growthMb, returnedMb, std::atof(bytes.c_str()) / 1e6,
                met ? "met" : "MISSED");
}

int RunTable(long points, int runs)
{
    const struct {
        const char *crs;
        const char *title;
    } systems[] = {{"EPSG:27700", "EPSG:27700, km"}, {"EPSG:4326", "EPSG:4326, degrees"}};
    QTemporaryDir folder;
    // What ReadCompanionFile hands back: 24 bytes a vertex, each segment's own, and each
    // history entry's string with its bytes.
    const double returnedMb = (static_cast<double>(points) * sizeof(Vertex)
                               + static_cast<double>(points) / VerticesPerSegment * sizeof(Segment)
                               + static_cast<double>(points) * static_cast<double>(sizeof(std::string) + HistoryEntryBytes))
                              / 1e6;
    std::printf("Companion: WriteCompanionFile and ReadCompanionFile of %ld vertices in segments of %ld, every"
                " second one closed, and %ld history entries of %zu bytes; median of %d runs, each in its own"
                " process\n\n",
                points, VerticesPerSegment, points, HistoryEntryBytes, runs);
    std::printf("| Operation | CRS | Wall s | CPU s | Peak growth MB | Contents returned MB | File MB | Target (2 s) |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
    for (const auto &system : systems) {
        const std::string path = folder.filePath(QString("sheet-%1.bdy.gpkg").arg(&system - systems)).toStdString();
        const std::string pointsText = std::to_string(points);
        PrintRow("Write", system.title, {"write", system.crs, pointsText, path}, runs, points, 0);
        PrintRow("Read", system.title, {"read", path}, runs, points, returnedMb);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "case" && args[1] == "write")
        return RunWrite(args[2], std::atol(args[3].c_str()), args[4]);
    if (args.size() == 3 && args[0] == "case" && args[1] == "read")
        return RunRead(args[2]);
    long points = 1000000;
    int runs = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--points" && i + 1 < args.size()) {
            points = std::max(1L, std::atol(args[++i].c_str()));
        } else if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, std::atoi(args[++i].c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_companion [--points N] [--runs N] | case write CRS POINTS FILE"
                                 " | case read FILE\n");
            return 2;
        }
    }
    return RunTable(points, runs);
}
