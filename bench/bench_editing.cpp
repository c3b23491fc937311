// Editing a document of 10^6 points as the window does it, and reopening it from its companion,
// as scripts/bench editing runs it.
//
//   bench_editing [edits | reopen] [--trials N] [--runs N]
//       edits:  the journal of bench_document (SheetDocuments.h: 1000 segments of 1000 points
//               over the A0 sheet) clicked point by point into a DurableDocument, every click
//               on disk in its edit log as the window keeps it; the 1-bit A0 scan of bench_table
//               (MapScans.h) opened in a MapPicture and the whole document drawn on it
//               (RedrawDocumentArea of the sheet). Then N rounds (--trials, 100 unless given)
//               of a MoveVertex, an InsertVertex, a DeleteVertex and a DeleteSegment of a
//               segment picked at random, each DurableDocument::Do (the history, the grid and
//               the log entry written) and RedrawDocumentArea of TakeDamage(), then its Undo
//               likewise. The floor: one bare pwrite of the same entry's bytes at the end of a
//               file in the same folder. Prints key=value lines: click_{median,p99,max}_us and
//               click_slowest (the five slowest clicks, numbered from 1, with their times),
//               draw_all_s, overlay_tiles, overlay_mb, pwrite_floor_{median,max}_us, and for
//               each kind edit_KIND_{disk,redraw,total}_{median,max}_ms,
//               edit_KIND_total_p90_ms, edit_KIND_total_over_20ms (the rounds that missed),
//               edit_KIND_disk_over_floor (the medians), edit_KIND_damage_px (the median box
//               redrawn, width x height), edit_KIND_{open,closed}_total_{median,max}_ms (on
//               the open lines and the closed rings apart) and undo_KIND_total_{median,max}_ms.
//       reopen: the same clicks and 1000 edits (moves, inserts and deletions of vertices, every
//               tenth undone and every twentieth redone again) written as a companion, then N
//               runs (--runs, 5 unless given) of ReadCompanionFile, the parse of its history's
//               entries as File > Open does (ParseEditEntry) and DurableDocument::ReplayEntries
//               into a fresh work folder, the document checked against the companion's
//               segments. The floor: read() of the whole companion file. Prints
//               history_entries, history_rows, file_mb, write_s, and
//               {floor,read,parse,replay,reopen}_median_s with the slowest of each as _max_s.
//   Without a case name, both in turn. load_before and load_after: /proc/loadavg at the start
//   and the end.
// Targets: an edit on disk and redrawn within 20 ms; a reopening within 2 s.

#include "Measuring.h"
#include "MapScans.h"
#include "SheetDocuments.h"
#include "companion/CompanionFile.h"
#include "companion/HistoryBytes.h"
#include "crs/GdalLibrary.h"
#include "digitizing/DocumentDrawing.h"
#include "document/DurableDocument.h"
#include "document/EditRecord.h"
#include "view/MapPicture.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint8_t PenSize = 2;

double Micro(std::int64_t ns) { return double(ns) / 1e3; }
double Milli(std::int64_t ns) { return double(ns) / 1e6; }
double Seconds(std::int64_t ns) { return double(ns) / 1e9; }
std::int64_t Percentile(std::vector<std::int64_t> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}
std::int64_t Largest(const std::vector<std::int64_t> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A folder of its own under the temporary folder, removed with everything in it at the end.
class WorkFolder {
public:
    explicit WorkFolder(const char *name)
    {
        path_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~WorkFolder() { std::filesystem::remove_all(path_); }
    // With the trailing '/' the logs want.
    std::string Dir() const { return path_.string() + "/"; }
    std::string File(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The journal of bench_document clicked into `durable`, every click on disk; the journal's
// record count so far is each entry's Moment. Returns each click's time.
std::vector<std::int64_t> Clicked(DurableDocument &durable, const std::string &workDir, std::uint64_t &records)
{
    std::mt19937 random(20251213);
    const std::vector<JournalRecord> journal = SheetJournal(random, 1000, 1000);
    durable.Start(workDir);
    std::vector<std::int64_t> ns;
    ns.reserve(journal.size());
    records = 0;
    ClickJournal(journal, [&]() -> const SegmentDocument & { return durable.Document(); },
                 [&](const std::vector<Edit> &edits) {
                     const std::int64_t start = NowNs();
                     durable.Do(edits, {++records, 0});
                     ns.push_back(NowNs() - start);
                 });
    durable.TakeDamage(); // drawn by the commands themselves
    return ns;
}

Edit Make(EditKind kind, std::size_t segment, std::size_t index = 0)
{
    return MakeEdit(kind, std::uint32_t(segment), std::uint32_t(index));
}

// The edits of Edit Points on a segment picked at random, as the user would make them: a
// vertex dragged a little, one put in between two, one taken out, the whole segment deleted.
class EditMaker {
public:
    EditMaker(const SegmentDocument &document, std::mt19937 &random)
        : document_(document)
        , random_(random)
    {
    }

    Edit Move()
    {
        const std::size_t s = Segment(1);
        const std::size_t i = Below(document_.Segment(s).Vertices.size());
        Edit edit = Make(EditKind::MoveVertex, s, i);
        edit.Position = Near(document_.Segment(s).Vertices[i]);
        return edit;
    }
    Edit Insert()
    {
        const std::size_t s = Segment(2);
        const std::vector<Vertex> &vertices = document_.Segment(s).Vertices;
        const std::size_t i = 1 + Below(vertices.size() - 1);
        Edit edit = Make(EditKind::InsertVertex, s, i);
        edit.Position = Near(SheetVertexAt((vertices[i - 1].PixelX + vertices[i].PixelX) / 2.0,
                                           (vertices[i - 1].PixelY + vertices[i].PixelY) / 2.0));
        return edit;
    }
    Edit DeleteVertex()
    {
        const std::size_t s = Segment(2);
        return Make(EditKind::DeleteVertex, s, Below(document_.Segment(s).Vertices.size()));
    }
    Edit DeleteSegment() { return Make(EditKind::DeleteSegment, Segment(1)); }

private:
    std::size_t Below(std::size_t count) { return std::size_t(random_() % count); }
    std::size_t Segment(std::size_t leastVertices)
    {
        for (;;) {
            const std::size_t s = Below(document_.SegmentCount());
            if (document_.Segment(s).Vertices.size() >= leastVertices)
                return s;
        }
    }
    Vertex Near(const Vertex &v)
    {
        std::uniform_int_distribution<int> jitter(-10, 10);
        return SheetVertexAt(v.PixelX + jitter(random_), v.PixelY + jitter(random_));
    }

    const SegmentDocument &document_;
    std::mt19937 &random_;
};

// One bare write of `bytes` at the end of a file: what keeping an entry on disk cannot go below.
class PwriteFloor {
public:
    explicit PwriteFloor(const std::string &path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
    }
    ~PwriteFloor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    std::int64_t Time(const std::string &bytes)
    {
        const std::int64_t start = NowNs();
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), end_);
        const std::int64_t ns = NowNs() - start;
        if (written > 0)
            end_ += written;
        return ns;
    }

private:
    int fd_;
    off_t end_ = 0;
};

struct EditFigures {
    std::vector<std::int64_t> Disk, Redraw, Total, Floor, UndoTotal, DamageWidth, DamageHeight;
    // Total again, of the open lines and of the closed rings apart.
    std::vector<std::int64_t> OpenTotal, ClosedTotal;
};

int RunEdits(int rounds)
{
    WorkFolder folder("qorn-bench-editing");
    DurableDocument durable;
    std::uint64_t records = 0;
    const std::vector<std::int64_t> clicks = Clicked(durable, folder.Dir(), records);
    std::printf("points=%zu\nsegments=%zu\nlog_entries=%lld\n", durable.Document().PointCount(),
                durable.Document().SegmentCount(), static_cast<long long>(durable.LogCount()));
    std::printf("click_median_us=%.2f\nclick_p99_us=%.2f\nclick_max_us=%.2f\n", Micro(Median(clicks)),
                Micro(Percentile(clicks, 0.99)), Micro(Largest(clicks)));
    // The slowest clicks and where they fell: a history's step list growing lands on one click.
    std::vector<std::size_t> order(clicks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::partial_sort(order.begin(), order.begin() + 5, order.end(),
                      [&](std::size_t a, std::size_t b) { return clicks[a] > clicks[b]; });
    std::printf("click_slowest=");
    for (std::size_t i = 0; i < 5; ++i)
        std::printf("%s%zu:%.1fms", i == 0 ? "" : ",", order[i] + 1, Milli(clicks[order[i]]));
    std::printf("\n");
    std::fflush(stdout);

    const std::string scan = folder.File("sheet.bmp");
    WriteMapScan(ScanKind::Mono1, scan);
    MapPicture picture;
    picture.Load(scan);
    std::filesystem::remove(scan); // the picture is in memory now
    const std::int64_t drawStart = NowNs();
    DocumentDamage everything;
    everything.Box = PixelBox {0, 0, picture.Width() - 1, picture.Height() - 1};
    RedrawDocumentArea(picture, durable.Document(), PenSize, everything);
    std::printf("draw_all_s=%.3f\noverlay_tiles=%zu\noverlay_mb=%.1f\n", Seconds(NowNs() - drawStart),
                picture.Drawing().TileCount(), double(picture.Drawing().ByteSize()) / 1e6);
    std::fflush(stdout);

    std::mt19937 random(20260101);
    EditMaker maker(durable.Document(), random);
    struct Kind {
        const char *Name;
        std::function<Edit()> Make;
        EditFigures Figures;
    };
    std::vector<Kind> kinds = {{"move", [&] { return maker.Move(); }, {}},
                               {"insert", [&] { return maker.Insert(); }, {}},
                               {"delete_vertex", [&] { return maker.DeleteVertex(); }, {}},
                               {"delete_segment", [&] { return maker.DeleteSegment(); }, {}}};
    PwriteFloor floor(folder.File("floor"));
    std::vector<std::int64_t> floors;
    const auto redraw = [&] {
        const DocumentDamage damage = durable.TakeDamage();
        RedrawDocumentArea(picture, durable.Document(), PenSize, damage);
        return damage;
    };
    // Round by round, each kind in turn, so that the kinds share the machine's moments alike.
    for (int round = 0; round < rounds; ++round) {
        for (Kind &kind : kinds) {
            const Edit edit = kind.Make();
            const bool closed = durable.Document().Segment(edit.Segment).Closed;
            const Moment at {records, 0};
            const std::int64_t start = NowNs();
            durable.Do({edit}, at);
            const std::int64_t logged = NowNs();
            const PixelBox damage = redraw().Box;
            const std::int64_t drawn = NowNs();
            EditFigures &figures = kind.Figures;
            figures.Disk.push_back(logged - start);
            figures.Redraw.push_back(drawn - logged);
            figures.Total.push_back(drawn - start);
            (closed ? figures.ClosedTotal : figures.OpenTotal).push_back(drawn - start);
            figures.DamageWidth.push_back(damage.X1 - damage.X0 + 1);
            figures.DamageHeight.push_back(damage.Y1 - damage.Y0 + 1);
            const std::int64_t floorNs = floor.Time(SerialiseEditEntry({EditEntryType::Do, at, edit}));
            figures.Floor.push_back(floorNs);
            floors.push_back(floorNs);

            const std::int64_t undoStart = NowNs();
            durable.Undo(at);
            redraw();
            figures.UndoTotal.push_back(NowNs() - undoStart);
        }
    }
    const std::int64_t floorMedian = Median(floors);
    std::printf("pwrite_floor_median_us=%.2f\npwrite_floor_max_us=%.2f\n", Micro(floorMedian), Micro(Largest(floors)));
    for (const Kind &kind : kinds) {
        const EditFigures &f = kind.Figures;
        std::printf("edit_%s_disk_median_ms=%.4f\nedit_%s_disk_max_ms=%.4f\n", kind.Name, Milli(Median(f.Disk)),
                    kind.Name, Milli(Largest(f.Disk)));
        std::printf("edit_%s_redraw_median_ms=%.4f\nedit_%s_redraw_max_ms=%.4f\n", kind.Name, Milli(Median(f.Redraw)),
                    kind.Name, Milli(Largest(f.Redraw)));
        std::printf("edit_%s_total_median_ms=%.4f\nedit_%s_total_p90_ms=%.4f\nedit_%s_total_max_ms=%.4f\n", kind.Name,
                    Milli(Median(f.Total)), kind.Name, Milli(Percentile(f.Total, 0.9)), kind.Name, Milli(Largest(f.Total)));
        std::printf("edit_%s_total_over_20ms=%zu\n", kind.Name,
                    std::size_t(std::count_if(f.Total.begin(), f.Total.end(), [](std::int64_t ns) { return ns > 20000000; })));
        std::printf("edit_%s_open_total_median_ms=%.4f\nedit_%s_open_total_max_ms=%.4f\n", kind.Name,
                    Milli(Median(f.OpenTotal)), kind.Name, Milli(Largest(f.OpenTotal)));
        std::printf("edit_%s_closed_total_median_ms=%.4f\nedit_%s_closed_total_max_ms=%.4f\n", kind.Name,
                    Milli(Median(f.ClosedTotal)), kind.Name, Milli(Largest(f.ClosedTotal)));
        std::printf("edit_%s_disk_over_floor=%.1f\n", kind.Name,
                    double(Median(f.Disk)) / double(std::max<std::int64_t>(1, Median(f.Floor))));
        std::printf("edit_%s_damage_px=%lldx%lld\n", kind.Name, static_cast<long long>(Median(f.DamageWidth)),
                    static_cast<long long>(Median(f.DamageHeight)));
        std::printf("undo_%s_total_median_ms=%.4f\nundo_%s_total_max_ms=%.4f\n", kind.Name, Milli(Median(f.UndoTotal)),
                    kind.Name, Milli(Largest(f.UndoTotal)));
    }
    std::printf("rounds=%d\n", rounds);
    return 0;
}

CompanionContents ContentsOf(const DurableDocument &durable)
{
    CompanionContents contents;
    contents.ScanPath = "/maps/sheet 42.bmp";
    contents.Picture = PictureIdentity {SheetWidth, SheetHeight, 0x0123456789abcdefULL};
    CompanionCalibration &calibration = contents.Calibration;
    calibration.Calibrated = true;
    calibration.SWPixel = {0, SheetHeight};
    calibration.NEPixel = {SheetWidth, 0};
    calibration.NWPixel = {0, 0};
    calibration.SEPixel = {SheetWidth, SheetHeight};
    calibration.MapSW = {250.0, 300.0};
    calibration.MapNE = {250.0 + SheetWidth * 0.0025, 300.0 + SheetHeight * 0.0025};
    calibration.CoordinateSystemDefinition = "EPSG:27700";
    calibration.BitmapHeaderLine = "0 28000 20000 0";
    calibration.MapHeaderLine = "250.0000 300.0000 300.0000 370.0000";
    contents.PenSize = PenSize;
    contents.Segments = durable.Document().Segments();
    contents.History = durable.LogEntries();
    return contents;
}

std::int64_t ReadWholeFile(const std::string &path)
{
    const std::int64_t start = NowNs();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::size_t got = 0;
    while (fd >= 0 && got < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read <= 0)
            break;
        got += std::size_t(read);
    }
    if (fd >= 0)
        ::close(fd);
    return NowNs() - start;
}

int RunReopen(int runs)
{
    EnsureGdal();
    WorkFolder folder("qorn-bench-reopen");
    std::string companion;
    std::size_t entries = 0, rows = 0;
    {
        DurableDocument durable;
        std::uint64_t records = 0;
        const std::string workDir = folder.File("made") + "/";
        std::filesystem::create_directories(workDir);
        Clicked(durable, workDir, records);
        std::mt19937 random(20260102);
        EditMaker maker(durable.Document(), random);
        for (int i = 0; i < 1000; ++i) {
            const Moment at {records, 0};
            const Edit edit = i % 3 == 0 ? maker.Move() : i % 3 == 1 ? maker.Insert() : maker.DeleteVertex();
            durable.Do({edit}, at);
            if (i % 10 == 9)
                durable.Undo(at);
            if (i % 20 == 19)
                durable.Redo(at);
        }
        const CompanionContents contents = ContentsOf(durable);
        entries = contents.History.size();
        std::vector<unsigned char> bytes;
        for (std::size_t first = 0; first < entries; ++rows)
            first = PackHistoryRow(contents.History, first, bytes);
        companion = folder.File("sheet.bdy.gpkg");
        const std::int64_t start = NowNs();
        WriteCompanionFile(companion, contents);
        std::printf("history_entries=%zu\nhistory_rows=%zu\nfile_mb=%.1f\nwrite_s=%.3f\n", entries, rows,
                    double(std::filesystem::file_size(companion)) / 1e6, Seconds(NowNs() - start));
        std::fflush(stdout);
    }

    std::vector<std::int64_t> floor, read, parse, replay, reopen;
    for (int run = 0; run < runs; ++run) {
        floor.push_back(ReadWholeFile(companion));
        const std::string workDir = folder.File("reopened-" + std::to_string(run)) + "/";
        std::filesystem::create_directories(workDir);
        const std::int64_t start = NowNs();
        const CompanionContents contents = ReadCompanionFile(companion);
        const std::int64_t wasRead = NowNs();
        const std::optional<std::vector<EditEntry>> history = ParseEditEntries(contents.History);
        const std::int64_t parsed = NowNs();
        DurableDocument durable;
        const bool replayed = history && durable.ReplayEntries(workDir, *history, {1000000, 0});
        const std::int64_t done = NowNs();
        if (!replayed || durable.Document().Segments() != contents.Segments) {
            std::printf("refused=the history did not rebuild the companion's segments\n");
            return 1;
        }
        read.push_back(wasRead - start);
        parse.push_back(parsed - wasRead);
        replay.push_back(done - parsed);
        reopen.push_back(done - start);
        durable.Close();
        std::filesystem::remove_all(workDir);
    }
    const auto print = [](const char *name, const std::vector<std::int64_t> &ns) {
        std::printf("%s_median_s=%.3f\n%s_max_s=%.3f\n", name, Seconds(Median(ns)), name, Seconds(Largest(ns)));
    };
    print("floor", floor);
    print("read", read);
    print("parse", parse);
    print("replay", replay);
    print("reopen", reopen);
    std::printf("read_over_floor=%.1f\nruns=%d\n", double(Median(read)) / double(std::max<std::int64_t>(1, Median(floor))),
                runs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string which = "both";
    int trials = 100;
    int runs = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "edits" || args[i] == "reopen") && which == "both") {
            which = args[i];
        } else if (args[i] == "--trials" && i + 1 < args.size()) {
            trials = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, std::atoi(args[++i].c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_editing [edits | reopen] [--trials N] [--runs N]\n");
            return 2;
        }
    }
    std::printf("load_before=%s\n", LoadAverage().c_str());
    try {
        if (which != "reopen" && RunEdits(trials) != 0)
            return 1;
        std::fflush(stdout);
        if (which != "edits" && RunReopen(runs) != 0)
            return 1;
    } catch (const std::exception &error) {
        std::printf("refused=%s\n", error.what());
        return 1;
    }
    std::printf("load_after=%s\n", LoadAverage().c_str());
    return 0;
}
