// The GIS writers on 10^6 points: WriteGisFile of 1000 segments of 1000 points each, every
// second one closed (an area), generated as they are read so that no more than one segment is
// ever in memory, as the journal hands them. Each case runs in a fresh process of its own so
// that its peak memory is its own.
//
//   bench_gisexport [--points N] [--runs N]   every format in a projected CRS (EPSG:27700, km) and
//                                             in a geographic one (EPSG:4326, degrees): the
//                                             median wall time and the largest peak growth
//   bench_gisexport case FORMAT CRS POINTS    one case, in this process: one line of key=value
//                                             (FORMAT as GisFormatName, CRS as FromDefinition)
//
// Peak growth is the peak resident memory (VmHWM) after the export minus the resident memory
// just before it, in MB of 10^6 bytes; it includes what GDAL and PROJ load on first use.

#include "crs/CoordinateSystem.h"
#include "crs/GdalLibrary.h"
#include "gisexport/GisExport.h"
#include "Measuring.h"
#include "Refusal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Benchmarks WriteGisFile on segments generated one at a time through a SegmentSource. In table
// mode, RunTable runs each format, CRS and run as a child of this same executable, started through
// /proc/self/exe with "case" arguments. It reads the child's stdout through a pipe and parses its
// key=value line; a line starting "refused=" becomes a refusal. In the child, RunCase takes the
// resident memory before WriteGisFile, times the call, then takes the peak resident memory and
// prints one line. GeneratedSegments derives every point from its counter alone, so after Rewind a
// second pass yields the same segments. The environment is handed to posix_spawn so each child
// case inherits it unchanged.
extern char **environ;

namespace {

constexpr int PointsPerSegment = 1000;
constexpr double Pi = 3.14159265358979323846;

// Segments made as they are asked for: open wavy lines and closed near-circles, in kilometres
// about London or in degrees about Birmingham.
class GeneratedSegments : public SegmentSource {
public:
    GeneratedSegments(long points, bool degrees) : points_(points), degrees_(degrees) {}

    void Rewind() override { made_ = 0; }

    bool Next(MapSegment &segment) override
    {
        // Once made_ reaches points_ there are no more segments; with zero points the layer is
        // empty from the start.
        if (made_ >= points_)
            return false;
        const long index = made_ / PointsPerSegment;
        // The last segment takes whatever is left: 2500 points give segments of 1000, 1000 and
        // 500, with indices 0, 1 and 2.
        const int count = static_cast<int>(std::min<long>(PointsPerSegment, points_ - made_));
        made_ += count;
        const double unit = degrees_ ? 0.01 : 1.0; // about a kilometre either way
        const double originX = degrees_ ? -1.9 : 530.0;
        const double originY = degrees_ ? 52.4 : 180.0;
        // Centres lie on a grid 40 columns wide, 1.5 units apart, and each shape spans 1 unit, so
        // neighbours never touch: index 41 is column 1, row 1.
        const double centreX = originX + (index % 40) * 1.5 * unit;
        const double centreY = originY + (index / 40) * 1.5 * unit;
        // Odd indices are rings, but only with at least 4 points; a short last segment stays an
        // open line.
        segment.Closed = index % 2 == 1 && count >= 4;
        segment.Points.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            MapPoint &point = segment.Points[static_cast<std::size_t>(i)];
            // t runs over [0, 1) and never reaches 1, so a ring's last computed point falls short
            // of its first, and the copy after the loop closes it exactly.
            const double t = static_cast<double>(i) / count;
            if (segment.Closed) {
                point.X = centreX + 0.5 * unit * std::cos(2 * Pi * t);
                point.Y = centreY + 0.5 * unit * std::sin(2 * Pi * t);
            } else {
                point.X = centreX - 0.5 * unit + t * unit;
                // A line runs from centreX - 0.5 to centreX + 0.5 units, with ten sine waves of
                // amplitude 0.1 unit across it.
                point.Y = centreY + 0.1 * unit * std::sin(20 * Pi * t);
            }
            point.HasPixel = true;
            // The pixel figures only need to be distinct per point: segment 3, point 7 gets pixel
            // (37, 3).
            point.PixelX = static_cast<std::int32_t>(index * 10 + i);
            point.PixelY = static_cast<std::int32_t>(index);
        }
        if (segment.Closed)
            segment.Points.back() = segment.Points.front();
        return true;
    }

private:
    long points_;
    bool degrees_;
    long made_ = 0;
};

// Matches the names GisFormatName gives; any other name yields nullopt, and RunCase then exits
// with 2.
std::optional<GisFormat> FormatNamed(const std::string &name)
{
    for (const GisFormat format : {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                   GisFormat::GeoJson, GisFormat::Dxf, GisFormat::Csv})
        if (name == GisFormatName(format))
            return format;
    return std::nullopt;
}

int RunCase(const std::string &formatName, const std::string &crsDefinition, long points)
{
    const std::optional<GisFormat> format = FormatNamed(formatName);
    if (!format) {
        std::fprintf(stderr, "unknown format %s\n", formatName.c_str());
        return 2;
    }
    // The folder, and so the written files, is removed when RunCase returns, after their sizes
    // have been read below.
    QTemporaryDir folder;
    EnsureGdal();
    const CoordinateSystem crs = CoordinateSystem::FromDefinition(crsDefinition);
    const bool degrees = crs.IsGeographic();
    GeneratedSegments segments(points, degrees);
    GisExportRequest request;
    request.Path = folder.filePath(QString("bench") + GisFormatExtension(*format)).toStdString();
    request.Format = *format;
    request.Crs = crs;
    request.DegreeUnits = degrees;
    request.Layers = {GisLayer {"segments", &segments}};

    // Nothing allocated above this point counts as growth; growth is the process's peak after the
    // export minus this figure.
    const long baselineKb = ResidentKb();
    const std::int64_t cpuStart = CpuNs();
    const std::int64_t wallStart = NowNs();
    std::vector<std::string> paths;
    const std::string refusal = RefusalText([&] { paths = WriteGisFile(request); });
    const std::int64_t wallNs = NowNs() - wallStart;
    const std::int64_t cpuNs = CpuNs() - cpuStart;
    // The peak is the high-water mark of the whole process, which is why each case needs a process
    // of its own.
    const long growthKb = PeakResidentKb() - baselineKb;
    // A refusal is printed as one "refused=" line and exits with 1, which RunInOwnProcess reports
    // as a refusal.
    if (!refusal.empty()) {
        std::printf("refused=%s\n", refusal.c_str());
        return 1;
    }
    long long bytes = 0;
    // Sizes are summed over every path WriteGisFile returns, since a format may write more than
    // one file.
    for (const std::string &path : paths)
        bytes += QFileInfo(QString::fromStdString(path)).size();
    std::printf("wall_ns=%lld cpu_ns=%lld growth_kb=%ld files=%zu bytes=%lld\n", static_cast<long long>(wallNs),
                static_cast<long long>(cpuNs), growthKb, paths.size(), bytes);
    return 0;
}

// Runs one case in a fresh process and returns its figures, or a refusal's text.
std::map<std::string, std::string> RunInOwnProcess(const std::string &format, const std::string &crs, long points)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {{"refused", "no pipe"}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the child's stdout, and the child closes its copy of the read
    // end.
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    const std::string self = "/proc/self/exe";
    std::string pointsText = std::to_string(points);
    std::vector<char *> arguments = {const_cast<char *>("bench_gisexport"), const_cast<char *>("case"),
                                     const_cast<char *>(format.c_str()), const_cast<char *>(crs.c_str()),
                                     pointsText.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    std::string output;
    char buffer[512];
    ssize_t got = 0;
    // This loop runs even when the spawn failed; with no writer left, it ends at once.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    if (spawned != 0)
        return {{"refused", "cannot start a case"}};
    int status = 0;
    ::waitpid(child, &status, 0);
    std::map<std::string, std::string> figures;
    // The refusal text keeps its trailing newline, so the table prints it as given.
    if (output.rfind("refused=", 0) == 0) {
        figures["refused"] = output.substr(8);
        return figures;
    }
    std::size_t start = 0;
    // Tokens are split on spaces and newlines, and those without '=' are ignored: "wall_ns=5
    // cpu_ns=3\n" gives wall_ns=5 and cpu_ns=3.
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
    // An empty result, as when the child printed no figures, is reported as a refusal.
    if (figures.empty())
        figures["refused"] = "the case printed nothing";
    return figures;
}

int RunTable(long points, int runs)
{
    const struct {
        const char *crs;
        const char *title;
    } systems[] = {{"EPSG:27700", "EPSG:27700, km"}, {"EPSG:4326", "EPSG:4326, degrees"}};
    std::printf("GIS export: WriteGisFile of %ld points in segments of %d, every second one closed;"
                " median of %d runs, each in its own process\n\n",
                points, PointsPerSegment, runs);
    std::printf("| Format | CRS | Wall s | CPU s | Peak growth MB | Files | MB written | Target |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
    for (const auto &system : systems) {
        for (const GisFormat format : {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                       GisFormat::GeoJson, GisFormat::Dxf, GisFormat::Csv}) {
            std::vector<std::int64_t> walls, cpus;
            long growth = 0;
            std::string files, bytes, refused;
            // The first refusal ends the runs for that format and CRS, and its row shows only the
            // refusal.
            for (int run = 0; run < runs && refused.empty(); ++run) {
                auto figures = RunInOwnProcess(GisFormatName(format), system.crs, points);
                if (figures.count("refused")) {
                    refused = figures["refused"];
                    break;
                }
                walls.push_back(std::atoll(figures["wall_ns"].c_str()));
                cpus.push_back(std::atoll(figures["cpu_ns"].c_str()));
                // Wall and CPU times are medians over the runs, but growth is the worst run; files
                // and bytes come from the last run.
                growth = std::max(growth, std::atol(figures["growth_kb"].c_str()));
                files = figures["files"];
                bytes = figures["bytes"];
            }
            if (!refused.empty()) {
                std::printf("| %s | %s | refused: %s | | | | | |\n", GisFormatName(format), system.title, refused.c_str());
                continue;
            }
            const double wall = static_cast<double>(Median(walls)) / 1e9;
            // The target is 1 s per 10^6 points for GeoPackage and 2 s otherwise, and growth must
            // also stay under 50 MB.
            const double limit = format == GisFormat::GeoPackage ? 1.0 : 2.0;
            // KiB to MB of 10^6 bytes: 48828 KiB is 50.0 MB.
            const double growthMb = static_cast<double>(growth) * 1024 / 1e6;
            const bool met = wall <= limit * static_cast<double>(points) / 1e6 && growthMb < 50;
            std::printf("| %s | %s | %.3f | %.3f | %.1f | %s | %.1f | %s (%.0f s, 50 MB) |\n", GisFormatName(format),
                        system.title, wall, static_cast<double>(Median(cpus)) / 1e9, growthMb, files.c_str(),
                        std::atof(bytes.c_str()) / 1e6, met ? "met" : "MISSED", limit);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // "case" is the child mode that RunInOwnProcess starts.
    if (!args.empty() && args[0] == "case") {
        if (args.size() != 4) {
            std::fprintf(stderr, "usage: bench_gisexport case FORMAT CRS POINTS\n");
            return 2;
        }
        // A POINTS argument that is not a number reads as 0, so the case writes an empty layer.
        return RunCase(args[1], args[2], std::atol(args[3].c_str()));
    }
    long points = 1000000;
    int runs = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--points" && i + 1 < args.size()) {
            points = std::atol(args[++i].c_str());
        } else if (args[i] == "--runs" && i + 1 < args.size()) {
            // runs is clamped to at least 1, so a median always has a value.
            runs = std::max(1, std::atoi(args[++i].c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_gisexport [--points N] [--runs N] | case FORMAT CRS POINTS\n");
            return 2;
        }
    }
    return RunTable(points, runs);
}
