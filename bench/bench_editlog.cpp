// Cost of keeping an edit on disk: one Append (or AppendGroup) to the edit log, timed one at a
// time over many, on the edits the program makes: a vertex moved, a group of ten edits, a
// segment of a thousand vertices inserted, and a very large one; and Open of a long log, which
// reads and checks every entry.
// Run by hand: ./build/bench/bench_editlog [FOLDER] (default: the temporary folder). The budget
// for an ordinary edit is well under a millisecond.

#include "document/EditLog.h"
#include "document/EditRecord.h"
#include "Measuring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

EditEntry Moved(std::uint32_t i)
{
    EditEntry entry;
    entry.At = {i, i / 10};
    entry.Change.Kind = EditKind::MoveVertex;
    entry.Change.Segment = i % 50;
    entry.Change.Index = i % 300;
    entry.Change.Position = {std::int32_t(i), std::int32_t(i * 3), 512.125 + i, 6410.5 - i};
    return entry;
}

EditEntry Inserted(std::uint32_t vertices)
{
    EditEntry entry;
    entry.Change.Kind = EditKind::InsertSegment;
    entry.Change.Whole.Name = "contour 120";
    entry.Change.Whole.Code = "C";
    for (std::uint32_t i = 0; i < vertices; ++i)
        entry.Change.Whole.Vertices.push_back({std::int32_t(i), std::int32_t(i / 2), i * 0.01, i * -0.02});
    return entry;
}

struct Figures {
    double Median = 0, Slowest99 = 0, Slowest = 0; // microseconds
};

template <typename Append>
Figures Time(int times, Append append)
{
    std::vector<std::int64_t> ns;
    ns.reserve(std::size_t(times));
    for (int i = 0; i < times; ++i) {
        const std::int64_t start = NowNs();
        append(i);
        ns.push_back(NowNs() - start);
    }
    std::sort(ns.begin(), ns.end());
    return {ns[ns.size() / 2] / 1000.0, ns[ns.size() * 99 / 100] / 1000.0, ns.back() / 1000.0};
}

void Print(const char *what, int times, const Figures &figures)
{
    std::printf("%-44s %7d  median %9.2f us  99%% %9.2f us  slowest %9.2f us\n", what, times, figures.Median,
                figures.Slowest99, figures.Slowest);
}

} // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("qorn-bench-editlog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string workDir = folder.string() + "/";
    std::printf("edit log in %s\n", workDir.c_str());
    try {
        EditLog log;
        log.Create(workDir);
        Print("Append: a vertex moved", 100000, Time(100000, [&](int i) { log.Append(Moved(std::uint32_t(i))); }));
        std::vector<EditEntry> ten;
        for (std::uint32_t i = 0; i < 10; ++i)
            ten.push_back(Moved(i));
        Print("AppendGroup: ten edits", 20000, Time(20000, [&](int) { log.AppendGroup(ten); }));
        const EditEntry thousand = Inserted(1000);
        Print("Append: a segment of 1000 vertices", 5000, Time(5000, [&](int) { log.Append(thousand); }));
        const EditEntry large = Inserted(100000);
        Print("Append: a segment of 100000 vertices", 50, Time(50, [&](int) { log.Append(large); }));

        const std::int64_t entries = log.Count();
        const std::int64_t start = NowNs();
        EditLog reopened;
        reopened.Open(workDir);
        const double openMs = (NowNs() - start) / 1e6;
        std::printf("Open of %lld entries (%.1f MB): %.1f ms\n", static_cast<long long>(entries),
                    std::filesystem::file_size(workDir + EditLog::FileName) / 1e6, openMs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_editlog: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
