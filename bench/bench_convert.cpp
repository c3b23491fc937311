// "qorn-digitizer convert" of a large boundary file to a GeoPackage, as the command line runs it.
//
//   bench_convert [POINTS]
//       writes a boundary file of POINTS points (10^6 unless given) as Save writes it, in
//       segments of 1,000 points, every other one closed, in a fresh folder under $TMPDIR
//       (else /tmp); runs RunConvertCommand("--crs EPSG:27700 OUT.gpkg IN.bdy") once, then
//       times the reader alone: the check when the file is opened, and one pass over its
//       segments. Prints one line of key=value figures (seconds, MB of 10^6 bytes) and deletes
//       the folder. Exit 1 when the conversion fails.
//
// The conversion's time includes GDAL's start (its drivers registered on first use), as the
// command pays it; its memory is the peak resident size over it minus the resident size just
// before it.

#include "Measuring.h"
#include "conversion/BoundaryFileReader.h"
#include "conversion/ConvertCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long SegmentPoints = 1000;

// Kilometres of a national grid, in the lines' own form: four decimals, CR LF.
void WriteBoundaryFile(const std::string &path, long points)
{
    std::ofstream file(path, std::ios::binary);
    file << "{ QORN Digitizer Version 3.0 (32-bit) }\r\n"
            "{ BDY file creation date: 13/12/2025 }\r\n"
            "{ BitMap image name: /maps/bench.bmp }\r\n"
            "{ BitMap calibration co-ordinates:    100 100 11900 8900 }\r\n"
            "{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }\r\n";
    char line[64];
    std::string first;
    for (long i = 0; i < points; ++i) {
        const long inSegment = i % SegmentPoints;
        const bool last = inSegment == SegmentPoints - 1 || i == points - 1;
        const bool closed = (i / SegmentPoints) % 2 == 1 && inSegment > 1;
        if (inSegment == 0 && i > 0)
            file << "-1\r\n";
        if (last && closed) {
            file << first;
            continue;
        }
        const double x = 250.0 + double(i % 30517) * 0.001 + double(inSegment) * 0.00003;
        const double y = 300.0 + double((i * 7) % 25253) * 0.001;
        std::snprintf(line, sizeof line, "%.4f,%.4f\r\n", x, y);
        if (inSegment == 0)
            first = line;
        file << line;
    }
    file << "-1\r\n";
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

double Seconds(std::int64_t ns)
{
    return double(ns) / 1e9;
}

double Megabytes(double bytes)
{
    return bytes / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    const long points = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (points <= 0 || argc > 2) {
        std::cerr << "usage: bench_convert [POINTS]\n";
        return 2;
    }
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp")
        + "/qorn-bench-convert.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const std::string input = (folder / "boundary.bdy").string();
    const std::string output = (folder / "boundary.gpkg").string();

    int status = 0;
    try {
        WriteBoundaryFile(input, points);

        const long residentBefore = ResidentKb();
        const std::int64_t wallStart = NowNs();
        const std::int64_t cpuStart = CpuNs();
        std::ostringstream out;
        std::ostringstream err;
        status = RunConvertCommand({"--crs", "EPSG:27700", output, input}, out, err);
        const std::int64_t wall = NowNs() - wallStart;
        const std::int64_t cpu = CpuNs() - cpuStart;
        const long peak = PeakResidentKb();
        if (status != 0) {
            std::cerr << err.str();
            std::filesystem::remove_all(folder);
            return 1;
        }

        const std::int64_t checkStart = NowNs();
        BoundaryFileReader reader(input);
        const std::int64_t check = NowNs() - checkStart;
        const std::int64_t passStart = NowNs();
        MapSegment segment;
        std::int64_t read = 0;
        while (reader.Next(segment))
            read += std::int64_t(segment.Points.size());
        const std::int64_t pass = NowNs() - passStart;
        if (read != points)
            throw std::runtime_error("the reader gave " + std::to_string(read) + " points");

        std::printf("points=%ld segments=%lld input_mb=%.1f output_mb=%.1f convert_s=%.3f cpu_s=%.3f "
                    "peak_rss_mb=%.1f rss_growth_mb=%.1f reader_check_s=%.3f reader_pass_s=%.3f "
                    "target_s=2 met=%s\n",
                    points, static_cast<long long>(reader.SegmentCount()),
                    Megabytes(double(std::filesystem::file_size(input))),
                    Megabytes(double(std::filesystem::file_size(output))), Seconds(wall), Seconds(cpu),
                    Megabytes(double(peak) * 1024), Megabytes(double(peak - residentBefore) * 1024),
                    Seconds(check), Seconds(pass), Seconds(wall) <= 2.0 ? "yes" : "no");
    } catch (const std::exception &error) {
        std::cerr << "bench_convert: " << error.what() << "\n";
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status == 0 ? 0 : 1;
}
