// The benchmark table printed by scripts/bench. Writes the map-like bitmaps into a folder, runs
// every case in a fresh bench_measure process, several runs over, and prints the medians with
// their ratios and targets, each ratio taken within this one run of the table.
//
//   bench_table --measure BENCH_MEASURE --folder DIR [--runs N] [--markdown]
//               [--fixedtext-bench BENCH_FIXEDTEXT] [--view BENCH_VIEW] [--trace BENCH_TRACE]
//               [--keep]
//   bench_table generate KIND PATH [WIDTH HEIGHT]     one scan (kinds: rgb24 rgb32 pal8 rle8
//                                                     pal4 rle4 mono1 bitmaps, g4tif lzwtif
//                                                     TIFF, png24 PNG)
//
// The bitmaps are written just before the runs and read from the page cache by every case
// alike: nothing is dropped from the cache. They are deleted at the end unless --keep.

#include "MapScans.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, passed unchanged to every child that posix_spawn starts.
extern char **environ;

namespace {

// What one child process printed: its key=value figures, or why it gave none.
struct Outcome {
    std::map<std::string, double> Figures;
    std::string Refusal; // the file was refused: the message
    std::string Failure; // the process failed: how
    std::string Text;    // everything it printed
};

// Runs args[0] by its path, with args as its argv, and returns everything it wrote to standard
// output, and also to standard error when withErrors is set. The child's wait status is left in
// status. Throws if the pipe cannot be made or the child cannot be started.
std::string RunChild(const std::vector<std::string> &args, bool withErrors, int &status)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the pipe's write end: its copy of the read end is closed.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // After the dup2 the child's output goes into the pipe, and its own copy of the write end is
    // closed next, so the pipe stays open only as long as the child's standard descriptors do.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
    std::string text;
    char buffer[4096];
    // Reads until end of file (got == 0) or an error, retrying a read cut short by a signal.
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    ::close(pipeFds[0]);
    // Reaps the child only after its output is drained, so a child blocked on a full pipe cannot
    // stall the wait; a wait interrupted by a signal is retried.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

// Runs one child and sorts what it printed into an Outcome. A nonzero exit or a signal makes it a
// failure. Any "refused=" in the output makes it a refusal. Otherwise each whitespace-separated
// word holding '=' becomes a figure: "wall_ns=1200" gives Figures["wall_ns"] = 1200. A value
// std::stod cannot read throws, and that ends the whole table in main's handler.
Outcome Run(const std::vector<std::string> &args)
{
    Outcome outcome;
    int status = 0;
    // Standard error is not captured here, so a child's messages go straight to this process's
    // standard error.
    outcome.Text = RunChild(args, false, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.Failure = WIFEXITED(status) ? "failed, exit " + std::to_string(WEXITSTATUS(status))
                                            : "killed by signal " + std::to_string(WTERMSIG(status));
        return outcome;
    }
    const std::string::size_type refused = outcome.Text.find("refused=");
    if (refused != std::string::npos) {
        // The refusal is everything after "refused=", which is 8 characters long, with only
        // trailing newlines removed.
        outcome.Refusal = outcome.Text.substr(refused + 8);
        while (!outcome.Refusal.empty() && outcome.Refusal.back() == '\n')
            outcome.Refusal.pop_back();
        return outcome;
    }
    std::istringstream words(outcome.Text);
    std::string word;
    while (words >> word) {
        const std::string::size_type equals = word.find('=');
        if (equals != std::string::npos)
            outcome.Figures[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
    return outcome;
}

// Takes its vector by value, so sorting leaves the caller's order alone. For an even count it
// averages the two middle values: {4, 1, 3, 2} sorts to 1 2 3 4, middle = 2, and the result is (2
// + 3) / 2 = 2.5. It is called only with at least one value.
double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The outcomes of one case over all runs, reduced to medians.
class Series {
public:
    void Add(const Outcome &outcome) { outcomes_.push_back(outcome); }

    // Why the case has no figures: the first refusal or failure, if any run had one.
    std::optional<std::string> Problem() const
    {
        for (const Outcome &outcome : outcomes_) {
            if (!outcome.Failure.empty())
                return outcome.Failure;
            if (!outcome.Refusal.empty())
                return "refused: " + outcome.Refusal;
        }
        if (outcomes_.empty())
            return "not run";
        return std::nullopt;
    }

    // The median over only the runs that printed key; runs without it are skipped, not counted as
    // zero. Throws if no run printed it, which callers avoid by checking Problem first.
    double Median(const std::string &key) const
    {
        std::vector<double> values;
        for (const Outcome &outcome : outcomes_) {
            const auto found = outcome.Figures.find(key);
            if (found != outcome.Figures.end())
                values.push_back(found->second);
        }
        if (values.empty())
            throw std::runtime_error("no figure " + key);
        return MedianOf(values);
    }

    std::size_t Runs() const { return outcomes_.size(); }

private:
    std::vector<Outcome> outcomes_;
};

// Formats one double into at most 63 characters; every format used here is short enough for that.
std::string Format(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Picks the largest unit that keeps the value at 1 or more: 1.5e6 ns gives "1.5 ms", 2.5e9 gives
// "2.500 s", 800 gives "800 ns".
std::string Duration(double ns)
{
    if (ns >= 1e9)
        return Format("%.3f s", ns / 1e9);
    if (ns >= 1e6)
        return Format("%.1f ms", ns / 1e6);
    if (ns >= 1e3)
        return Format("%.1f us", ns / 1e3);
    return Format("%.0f ns", ns);
}

std::string Megabytes(double bytes)
{
    return Format("%.1f MB", bytes / 1e6);
}

std::string Ratio(double ratio)
{
    // Three decimals below 1, so a ratio just over a third never reads as 0.33x.
    return Format(ratio >= 10 ? "%.1fx" : ratio >= 1 ? "%.2fx" : "%.3fx", ratio);
}

// The seven cells in column order, so brace initialisation fills them positionally: case, wall,
// CPU, peak RSS, ratio, target, result.
struct Row {
    std::string Case, Wall, Cpu, Memory, Ratio, Target, Result;
    // Wall holds a refusal or failure that runs on over the CPU, memory and ratio columns.
    bool Spanning = false;
};

// The Result cell for a row with a target.
std::string Verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

class Table {
public:
    // Rows print in the order they are added.
    void Add(Row row) { rows_.push_back(std::move(row)); }
    // Titles are keyed by the number of rows added so far, so each title prints just before the
    // next row added. Several titles given in a row keep their order under one key.
    void Section(const std::string &title) { sections_[rows_.size()].push_back(title); }

    // Prints either a Markdown table or plain text in padded columns. Section titles become one
    // bold row in Markdown, and their own lines in text.
    void Print(bool markdown) const
    {
        const Row heading{"Case", "Wall", "CPU", "Peak RSS", "Ratio", "Target", "Result"};
        if (markdown) {
            PrintMarkdownRow(heading);
            // The colons right-align the four figure columns and leave the case, target and result
            // columns left-aligned.
            std::cout << "|---|--:|--:|--:|--:|---|---|\n";
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                std::string titles;
                for (const std::string &title : SectionsBefore(i))
                    titles += (titles.empty() ? "" : " ") + title;
                if (!titles.empty())
                    PrintMarkdownRow({"**" + titles + "**", {}, {}, {}, {}, {}, {}});
                PrintMarkdownRow(rows_[i]);
            }
            return;
        }
        // Text mode sizes each column to its widest cell across the heading and every row.
        std::vector<std::size_t> widths(7, 0);
        const auto measure = [&](const Row &row) {
            const std::string *cells[] = {&row.Case, &row.Wall, &row.Cpu, &row.Memory, &row.Ratio, &row.Target, &row.Result};
            for (std::size_t i = 0; i < 7; ++i)
                if (!(row.Spanning && i == 1))
                    widths[i] = std::max(widths[i], cells[i]->size());
        };
        measure(heading);
        for (const Row &row : rows_)
            measure(row);
        std::size_t total = 0;
        // Each column is followed by a two-space gap; the rule under the heading drops the last
        // gap, to match the trimmed lines.
        for (const std::size_t width : widths)
            total += width + 2;
        PrintTextRow(heading, widths);
        std::cout << std::string(total - 2, '-') << "\n";
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            for (const std::string &title : SectionsBefore(i))
                std::cout << title << "\n";
            PrintTextRow(rows_[i], widths);
        }
    }

private:
    static void PrintMarkdownRow(const Row &row)
    {
        // Markdown drops leading blanks: the rows under a picture keep their indent as spaces
        // that do not collapse.
        std::string name = row.Case;
        // The step of 6 is the length of "&nbsp;", so after each replacement the index lands on
        // the next original character. "  Qt" becomes "&nbsp;&nbsp;Qt", and the loop stops at the
        // first character that is not a space.
        for (std::size_t at = 0; at < name.size() && name[at] == ' '; at += 6)
            name.replace(at, 1, "&nbsp;");
        std::cout << "| " << name << " | " << row.Wall << " | " << row.Cpu << " | " << row.Memory << " | "
                  << row.Ratio << " | " << row.Target << " | " << row.Result << " |\n";
    }

    // Returns a copy of the titles to print before row, or an empty list.
    std::vector<std::string> SectionsBefore(std::size_t row) const
    {
        const auto found = sections_.find(row);
        return found == sections_.end() ? std::vector<std::string>{} : found->second;
    }

    // Builds one line from the cells padded to widths, then trims the trailing blanks of the last
    // columns.
    static void PrintTextRow(const Row &row, const std::vector<std::size_t> &widths)
    {
        const std::string *cells[] = {&row.Case, &row.Wall, &row.Cpu, &row.Memory, &row.Ratio, &row.Target, &row.Result};
        std::string line;
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string &cell = *cells[i];
            // A spanning row prints its Wall cell once, across the Wall, CPU, Peak RSS and Ratio
            // columns, and skips the other three.
            if (row.Spanning && i >= 1 && i <= 4) {
                if (i == 1) {
                    // The four widths plus the three two-space gaps between them: with widths 8,
                    // 8, 9 and 6 the span is 37. A longer message keeps one space before the gap.
                    const std::size_t span = widths[1] + widths[2] + widths[3] + widths[4] + 6;
                    line += cell + std::string(cell.size() < span ? span - cell.size() : 1, ' ') + "  ";
                }
                continue;
            }
            // Never negative for a non-spanning row, because measure included every cell of every
            // row in widths.
            const std::string padding(widths[i] - cell.size(), ' ');
            // Figures line up on the right, words on the left.
            line += (i >= 1 && i <= 4) ? padding + cell : cell + padding;
            line += "  ";
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::cout << line << "\n";
    }

    std::vector<Row> rows_;
    // Ordered by row index; only the looked-up entries are printed.
    std::map<std::size_t, std::vector<std::string>> sections_; // titles printed before row N
};

struct Options {
    std::string Measure;
    std::string Folder;
    std::string FixedTextBench;
    std::string ViewBench;
    std::string TraceBench;
    // Each case is run this many times, once per round.
    int Runs = 5;
    bool Markdown = false;
    bool Keep = false;
};

// Line following on one scan: the snap, and the previews to the near and the far pointer, ours
// and OpenCV's.
struct TraceSeries {
    // Snap, Near and Far hold our follower's runs and the two Skeleton series hold OpenCV's; each
    // preview series also carries the pointer-move figures for its length.
    Series Snap, Near, Far, SkeletonNear, SkeletonFar;
};

// One written scan with its size on disk and the runs of every case on it. View and Trace are
// filled only for the kinds ShowsInViewTable picks.
struct ScanFile {
    ScanKindInfo Info;
    std::string Path;
    double FileBytes = 0;
    Series Ours, Qt, Floor, View;
    TraceSeries Trace;
};

// Journal sizes handed to the measuring program's save and export modes.
constexpr std::int64_t FewRecords = 10;
constexpr std::int64_t ManyRecords = 1000000;

// The map view and line following are measured on the largest sheet and the largest colour scan.
bool ShowsInViewTable(ScanKind kind)
{
    return kind == ScanKind::Mono1 || kind == ScanKind::Rgb24;
}

// The line followed: the kilometre grid line along rows 1000 to 1002 of every scan (MapScans),
// from column 500, half way between two vertical grid lines, to a pointer 2,000 and 10,000
// pixels along it. On the way it crosses vertical grid lines, roads and contours.
constexpr int TraceRow = 1001;
constexpr int TraceFrom = 500;
constexpr int NearPixels = 2000;
constexpr int FarPixels = 10000;

// The child's argv is program, mode, path, then the start column and row and the pointer column
// and row. For NearPixels this gives 500 1001 2500 1001.
std::vector<std::string> TraceArgs(const std::string &program, const char *mode, const std::string &path, int pixels)
{
    return {program, mode, path, std::to_string(TraceFrom), std::to_string(TraceRow),
            std::to_string(TraceFrom + pixels), std::to_string(TraceRow)};
}

// Progress goes to standard error with a flush, so it shows while children run and stays out of
// the table on standard output.
void Progress(const std::string &text)
{
    std::cerr << text << std::endl;
}

// bench_fixedtext's medians, one per kind of value: "median 52.3 ns per call".
Outcome RunFixedTextBench(const std::string &program)
{
    int status = 0;
    Outcome outcome;
    outcome.Text = RunChild({program}, true, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.Failure = "bench_fixedtext failed";
        return outcome;
    }
    static const std::regex median("median ([0-9.]+) ns per call");
    double slowest = 0;
    int kinds = 0;
    for (auto match = std::sregex_iterator(outcome.Text.begin(), outcome.Text.end(), median);
         match != std::sregex_iterator(); ++match) {
        slowest = std::max(slowest, std::stod((*match)[1]));
        ++kinds;
    }
    if (kinds == 0)
        outcome.Failure = "bench_fixedtext printed no median";
    outcome.Figures["ns_per_call"] = slowest;
    outcome.Figures["kinds"] = kinds;
    return outcome;
}

std::string Pixels(double pixels)
{
    return Format("%.0f px", pixels);
}

// The rows of line following on one scan. A preview that did not reach its pointer misses its
// target whatever it cost, and its row says how far it got.
void AddTraceRows(Table &table, const std::string &label, const TraceSeries &trace)
{
    // A row whose Wall cell holds the problem text, spanning into the three columns after it.
    const auto problemRow = [&](const std::string &name, const std::string &problem, const std::string &target,
                                const std::string &result) { table.Add({name, problem, {}, {}, {}, target, result, true}); };
    if (const auto problem = trace.Snap.Problem()) {
        problemRow(label + ": snap", *problem, "<= 2 ms", "NOT MET");
    } else {
        const double ns = trace.Snap.Median("snap_ns");
        const double snapped = trace.Snap.Median("snapped");
        const double presses = trace.Snap.Median("presses");
        // Snap meets its target only if the median count of snapped presses equals the median
        // count of presses, so the row names how many found no line.
        const std::string found = snapped == presses ? "" : ", " + Format("%.0f", presses - snapped) + " found no line";
        table.Add({label + ": snap (lands up to " + Pixels(trace.Snap.Median("farthest_along_px")) + " along the line" + found + ")",
                   Duration(ns), {}, {}, {}, "<= 2 ms", Verdict(ns <= 2e6 && snapped == presses)});
    }
    const std::pair<int, const Series *> ours[] = {{NearPixels, &trace.Near}, {FarPixels, &trace.Far}};
    for (const auto &[pixels, series] : ours) {
        // From scratch, 2,000 pixels must be done within 16 ms and 10,000 within 50 ms.
        const double target = pixels == NearPixels ? 16e6 : 50e6;
        const std::string name = "  preview from scratch, " + std::to_string(pixels) + " px";
        if (const auto problem = series->Problem()) {
            problemRow(name, *problem, "<= " + Duration(target), "NOT MET");
            continue;
        }
        // reached is a 0 or 1 figure; its median is 1 only when most runs reached the pointer.
        const bool reached = series->Median("reached") == 1;
        const double wall = series->Median("wall_ns");
        table.Add({name + (reached ? " (path " : " (NOT REACHED: path ") + Pixels(series->Median("path_px")) + ", "
                       + Format("%.0f", series->Median("steps")) + " steps)",
                   Duration(wall), Duration(series->Median("cpu_ns")), Format("%+.1f MB", series->Median("rss_kb") * 1024 / 1e6),
                   {}, "<= " + Duration(target), Verdict(reached && wall <= target)});
    }
    // The pointer-move rows read the same series as the from-scratch rows: a single follow run
    // prints both sets of figures.
    for (const auto &[pixels, series] : ours) {
        const std::string name = "  pointer on 20 px, " + std::to_string(pixels) + " px along";
        if (const auto problem = series->Problem()) {
            problemRow(name, *problem, "<= 16.0 ms", "NOT MET");
            continue;
        }
        const double moves = series->Median("moves");
        const double reached = series->Median("moves_reached");
        const double ns = series->Median("move_ns");
        const std::string missed = reached == moves ? "" : " (" + Format("%.0f", moves - reached) + " of " + Format("%.0f", moves) + " NOT REACHED)";
        table.Add({name + missed, Duration(ns), {}, {}, {}, "<= 16.0 ms", Verdict(reached == moves && ns <= 16e6)});
    }
    // Memory growth is judged only on the far trace, against 50 MB.
    if (const auto problem = trace.Far.Problem()) {
        problemRow("  memory growth over the 10000 px trace", *problem, "<= 50 MB", "NOT MET");
    } else {
        const double bytes = trace.Far.Median("rss_kb") * 1024;
        table.Add({"  memory growth over the 10000 px trace (" + Format("%.0f", trace.Far.Median("blocks")) + " ink blocks)",
                   {}, {}, Format("%+.1f MB", bytes / 1e6), {}, "<= 50 MB", Verdict(bytes <= 50e6)});
    }
    const std::pair<int, const Series *> skeletons[] = {{NearPixels, &trace.SkeletonNear}, {FarPixels, &trace.SkeletonFar}};
    for (const auto &[pixels, series] : skeletons) {
        const std::string name = "  OpenCV, " + std::to_string(pixels) + " px";
        if (auto problem = series->Problem()) {
            // Strips the "refused: " prefix Problem adds, so the OpenCV program's own message
            // shows. These rows carry no target.
            if (problem->rfind("refused: ", 0) == 0)
                problem = problem->substr(9);
            problemRow(name, *problem, "-", "-");
            continue;
        }
        const bool reached = series->Median("reached") == 1;
        table.Add({name + " (window " + Format("%.0f", series->Median("window_width")) + " x "
                       + Format("%.0f", series->Median("window_height")) + (reached ? ", path " : ", NOT REACHED, path ")
                       + Pixels(series->Median("path_px")) + ")",
                   Duration(series->Median("wall_ns")), Duration(series->Median("cpu_ns")),
                   Format("%+.1f MB", series->Median("rss_kb") * 1024 / 1e6), {}, "-", "-"});
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &[pixels, series] = ours[i];
        const Series &skeleton = *skeletons[i].second;
        const std::string length = std::to_string(pixels) + " px";
        // Our problem is reported before OpenCV's. A comparison needs both sides, so either
        // problem replaces both ratio rows.
        const auto missing = series->Problem() ? series->Problem() : skeleton.Problem();
        if (missing) {
            // When OpenCV is missing, the ratio rows read as not measurable rather than NOT MET.
            const bool noOpenCv = missing->find("OpenCV not installed") != std::string::npos;
            for (const char *what : {"  wall ours / OpenCV, ", "  peak RSS ours / OpenCV, "})
                problemRow(what + length, "-", "< 1x", noOpenCv ? "- (OpenCV not installed)" : "NOT MET");
            continue;
        }
        const double wall = series->Median("wall_ns") / skeleton.Median("wall_ns");
        // Memory figures are whole pages: a growth too small to see counts as one page.
        const double memory = std::max(4.0, series->Median("rss_kb")) / std::max(4.0, skeleton.Median("rss_kb"));
        table.Add({"  wall ours / OpenCV, " + length, {}, {}, {}, Ratio(wall), "< 1x", Verdict(wall < 1)});
        table.Add({"  peak RSS ours / OpenCV, " + length, {}, {}, {}, Ratio(memory), "< 1x", Verdict(memory < 1)});
    }
}

// Writes one scan of each kind and runs every case Runs times. It then deletes the scans unless
// asked to keep them, builds the table from the medians, and prints it. Returns 0 even when rows
// are NOT MET.
int PrintTable(const Options &options)
{
    std::vector<ScanFile> files;
    for (const ScanKindInfo &info : ScanKinds()) {
        // The positional initialiser follows ScanFile's member order: info, path, size, then the
        // empty series.
        ScanFile file{info, options.Folder + "/" + info.Name + info.Extension, 0, {}, {}, {}, {}, {}};
        Progress("writing " + file.Path);
        file.FileBytes = double(WriteMapScan(info.Kind, file.Path));
        files.push_back(std::move(file));
    }
    // The click case always uses the first scan written, in the order ScanKinds lists them.
    const std::string clickScan = files.front().Path; // the 24-bit scan

    Series clicks, saveFew, saveMany, fixedText, exportCsv, exportGeoJson;
    // FixedText is measured by the measuring program's own mode unless an external bench was
    // named.
    const bool ownFixedText = options.FixedTextBench.empty();
    // Each round goes through every case once, so a slow spell of the machine falls on all cases
    // alike rather than on one case's runs.
    for (int run = 1; run <= options.Runs; ++run) {
        const std::string round = "run " + std::to_string(run) + "/" + std::to_string(options.Runs) + ": ";
        for (ScanFile &file : files) {
            Progress(round + "open " + file.Info.Name);
            // On each file the floor, Qt and our open run one after another in the same round, so
            // their ratios compare runs made close together.
            file.Floor.Add(Run({options.Measure, "floor", file.Path}));
            file.Qt.Add(Run({options.Measure, "qt", file.Path}));
            file.Ours.Add(Run({options.Measure, "ours", file.Path}));
            if (!options.ViewBench.empty() && ShowsInViewTable(file.Info.Kind)) {
                Progress(round + "view " + file.Info.Name);
                file.View.Add(Run({options.ViewBench, file.Path}));
            }
            if (!options.TraceBench.empty() && ShowsInViewTable(file.Info.Kind)) {
                Progress(round + "line following " + file.Info.Name);
                const std::string &trace = options.TraceBench;
                file.Trace.Snap.Add(Run(TraceArgs(trace, "snap", file.Path, NearPixels)));
                file.Trace.Near.Add(Run(TraceArgs(trace, "follow", file.Path, NearPixels)));
                file.Trace.Far.Add(Run(TraceArgs(trace, "follow", file.Path, FarPixels)));
                file.Trace.SkeletonNear.Add(Run(TraceArgs(trace, "skeleton", file.Path, NearPixels)));
                file.Trace.SkeletonFar.Add(Run(TraceArgs(trace, "skeleton", file.Path, FarPixels)));
            }
        }
        Progress(round + "click, Undo, Save, FixedText");
        clicks.Add(Run({options.Measure, "click", clickScan}));
        saveFew.Add(Run({options.Measure, "save", std::to_string(FewRecords)}));
        saveMany.Add(Run({options.Measure, "save", std::to_string(ManyRecords)}));
        exportCsv.Add(Run({options.Measure, "export", std::to_string(ManyRecords), "csv"}));
        exportGeoJson.Add(Run({options.Measure, "export", std::to_string(ManyRecords), "geojson"}));
        fixedText.Add(ownFixedText ? Run({options.Measure, "fixedtext"}) : RunFixedTextBench(options.FixedTextBench));
    }
    // The scans are deleted once all runs are done, before the table is built, since the table
    // needs only the figures and the sizes already kept.
    if (!options.Keep)
        for (const ScanFile &file : files)
            std::filesystem::remove(file.Path);

    Table table;
    // The same spanning problem row as in AddTraceRows; the target and result cells default to
    // empty for cost rows.
    const auto problemRow = [&](const std::string &name, const std::string &problem, const std::string &target = {},
                                const std::string &result = {}) {
        table.Add({name, problem, {}, {}, {}, target, result, true});
    };
    // A plain cost row: wall, CPU and peak RSS growth with no target, or the case's problem
    // spanning those columns.
    const auto costRow = [&](const std::string &name, const Series &series) {
        if (const auto problem = series.Problem()) {
            problemRow(name, *problem);
            return;
        }
        table.Add({name, Duration(series.Median("wall_ns")), Duration(series.Median("cpu_ns")),
                   Format("%+.1f MB", series.Median("rss_kb") * 1024 / 1e6), {}, {}, {}});
    };

    table.Section("Open up to ready to paint: ours = MapPicture::Load; Qt = QImageReader::read + convertToFormat(RGB32);");
    table.Section("floor = read() of the whole file into a new buffer; for TIFF and PNG, libtiff's or libpng's plain decoding into one");
    table.Section("buffer. Warm page cache; peak RSS = growth during the operation.");
    // The uncompressed palette files serve as the floors for the run-length files of the same
    // depth.
    const ScanFile *palette8 = nullptr;
    const ScanFile *palette4 = nullptr;
    for (const ScanFile &file : files) {
        if (file.Info.Kind == ScanKind::Palette8)
            palette8 = &file;
        if (file.Info.Kind == ScanKind::Palette4)
            palette4 = &file;
    }
    for (const ScanFile &file : files) {
        const std::string name = std::string(file.Info.Label) + " " + std::to_string(file.Info.Width) + " x "
                                 + std::to_string(file.Info.Height) + " (" + Megabytes(file.FileBytes) + " file)";
        const bool library = file.Info.LibraryCompressed();
        // For run-length and library-compressed files the memory reference is the picture's size
        // at its own depth, from OwnDepthBytes. For the others it is the file size.
        const double ownDepth = file.Info.RunLength || library ? double(OwnDepthBytes(file.Info)) : file.FileBytes;
        costRow(name + ": ours", file.Ours);
        costRow("  Qt", file.Qt);
        costRow("  floor", file.Floor);

        const bool oursOpened = !file.Ours.Problem();
        // Uncompressed files against their own floor; run-length files against the floor of
        // the uncompressed file of the same picture.
        const ScanFile *floorFile = !file.Info.RunLength ? &file : file.Info.BitsPerPixel == 8 ? palette8 : palette4;
        // RunLength is tested first, so a run-length file gets 2.0x even if it were also
        // library-compressed.
        const double wallTarget = file.Info.RunLength ? 2.0 : library ? 1.2 : 1.3;
        const std::string floorName = floorFile == &file ? "floor" : std::string(floorFile->Info.Label) + " floor";
        const std::string wallTargetText = "<= " + Format("%.1f", wallTarget) + "x";
        // The ratio needs both our open and the floor. A problem in either gives a NOT MET row
        // with no figures.
        if (!oursOpened || floorFile->Floor.Problem()) {
            problemRow("  wall ours / " + floorName, "-", wallTargetText, "NOT MET");
        } else {
            const double ratio = file.Ours.Median("wall_ns") / floorFile->Floor.Median("wall_ns");
            table.Add({"  wall ours / " + floorName, {}, {}, {}, Ratio(ratio), wallTargetText, Verdict(ratio <= wallTarget)});
        }
        if (library) {
            // Qt reads PNG with the same library: its figures are shown, with no target.
            if (!file.Qt.Problem() && oursOpened)
                table.Add({"  CPU ours / Qt", {}, {}, {}, Ratio(file.Ours.Median("cpu_ns") / file.Qt.Median("cpu_ns")), "-", "-"});
        } else if (file.Qt.Problem()) {
            problemRow("  CPU ours / Qt", "-", "<= 0.333x", "- (Qt refused)");
        } else if (!oursOpened) {
            problemRow("  CPU ours / Qt", "-", "<= 0.333x", "NOT MET");
        } else {
            const double ratio = file.Ours.Median("cpu_ns") / file.Qt.Median("cpu_ns");
            // Our CPU must be at most a third of Qt's: for example 30 ms against 100 ms is 0.300x,
            // met.
            table.Add({"  CPU ours / Qt", {}, {}, {}, Ratio(ratio), "<= 0.333x", Verdict(ratio <= 1.0 / 3.0)});
        }
        const std::string ownName = "  peak RSS ours / own depth " + Megabytes(ownDepth);
        if (!oursOpened) {
            problemRow(ownName, "-", "<= 1.15x", "NOT MET");
        } else {
            // Growth over the own-depth size: 110 MB grown for a 100 MB picture gives 1.10x,
            // within 1.15x.
            const double ratio = file.Ours.Median("rss_kb") * 1024 / ownDepth;
            table.Add({ownName, {}, {}, {}, Ratio(ratio), "<= 1.15x", Verdict(ratio <= 1.15)});
        }
    }

    table.Section("Paint of a 1920 x 1080 viewport: MapPicture::Paint into a QImage through QPainter, after Open;");
    table.Section("warm = median of 60 frames scrolled by 100 px.");
    for (const ScanFile &file : files) {
        const std::string name = file.Info.Label;
        // The paint figures come from the same "ours" runs as Open, so a problem there stands for
        // both paint rows.
        if (const auto problem = file.Ours.Problem()) {
            problemRow(name + ": cold first frame", *problem, "<= 8 ms", "NOT MET");
            continue;
        }
        const double cold = file.Ours.Median("paint_cold_ns");
        const double warm = file.Ours.Median("paint_warm_ns");
        table.Add({name + ": cold first frame", Duration(cold), {}, {}, {}, "<= 8 ms", Verdict(cold <= 8e6)});
        table.Add({name + ": warm frame", Duration(warm), {}, {}, {}, "<= 8 ms", Verdict(warm <= 8e6)});
    }

    if (!options.ViewBench.empty()) {
        table.Section("Map view: 1920 x 1080 frames painted through MapPicture::Paint into a QImage (bench_view). Fit Sheet = from the");
        table.Section("end of Open to its first frame, the reduced copies' background build included; zoom step = the first frame at");
        table.Section("a zoom after a step into it; scroll = median frame after a 60-pixel scroll; magnifier = median update per move.");
        // Only the kinds that ShowsInViewTable picks were run through the view bench, so the
        // others are skipped here too.
        for (const ScanFile &file : files) {
            if (!ShowsInViewTable(file.Info.Kind))
                continue;
            const std::string name = file.Info.Label;
            if (const auto problem = file.View.Problem()) {
                problemRow(name + ": view", *problem, "-", "NOT MET");
                continue;
            }
            const auto timeRow = [&](const std::string &rowName, const std::string &key, double targetNs) {
                const double ns = file.View.Median(key);
                table.Add({rowName, Duration(ns), {}, {}, {}, "<= " + Duration(targetNs), Verdict(ns <= targetNs)});
            };
            timeRow(name + ": Fit Sheet after Open", "fit_ns", 300e6);
            // Each zoom's label pairs with the key the view bench prints: "1/16" reads
            // zoom_1_16_ns and scroll_1_16_ns.
            for (const auto &[zoom, key] : {std::pair{"1/16", "1_16"}, {"1/2", "1_2"}, {"1", "1"}, {"4", "4"}, {"32", "32"}}) {
                timeRow(std::string("  zoom step into ") + zoom, std::string("zoom_") + key + "_ns", 16e6);
                timeRow(std::string("  scroll step at ") + zoom, std::string("scroll_") + key + "_ns", 16e6);
            }
            timeRow("  magnifier per move", "magnifier_ns", 2e6);
            const double reduced = file.View.Median("reduced_bytes");
            const double own = file.View.Median("picture_bytes");
            // The reduced copies must take no more than a third of the full picture's bytes.
            table.Add({"  reduced copies / picture " + Megabytes(own), {}, {}, Megabytes(reduced), Ratio(reduced / own),
                       "<= 0.333x", Verdict(reduced <= own / 3)});
        }
    }

    if (!options.TraceBench.empty()) {
        table.Section("Line following (bench_trace) along the grid line at row 1001 from column 500, after Open and its reduced copies:");
        table.Section("snap = LineFollower::Snap, median of 101 presses up to 5 px off the line; from scratch = a fresh follower");
        table.Section("started on the line, Follow to a pointer N px along it, median of 5; pointer on = Follow after the pointer");
        table.Section("moved on 20 px, median of 25; peak RSS = growth over the trace. OpenCV = the same window binarised (grey,");
        table.Section("Otsu), thinned (ximgproc Zhang-Suen) and walked (Dijkstra over the skeleton's pixels), median of 5.");
        for (const ScanFile &file : files) {
            if (ShowsInViewTable(file.Info.Kind))
                AddTraceRows(table, file.Info.Label, file.Trace);
        }
    }

    table.Section("Digitizing on the calibrated 24-bit scan: DigitizingPress and Undo1Click alternately, median of 2000 each;");
    table.Section("10 and 10^6 records in the journal measured in one process, in alternating blocks of 50.");
    // The few and many figures come from one process, so one problem stands for all four click and
    // Undo rows.
    if (const auto problem = clicks.Problem()) {
        problemRow("click", *problem, "<= 50 us", "NOT MET");
    } else {
        const double few = clicks.Median("few_press_ns");
        const double many = clicks.Median("many_press_ns");
        table.Add({"click, 10 records in the journal", Duration(few), {}, {}, {}, "<= 50 us", Verdict(few <= 50e3)});
        // Besides the 50 us limit, a press with 10^6 records may cost at most 1.2 times one with
        // 10: 23 us against 20 us is 1.15x, met.
        table.Add({"click, 10^6 records", Duration(many), {}, {}, Ratio(many / few) + " of 10",
                   "<= 50 us, <= 1.2x", Verdict(many <= 50e3 && many / few <= 1.2)});
        const double undoFew = clicks.Median("few_undo_ns");
        const double undoMany = clicks.Median("many_undo_ns");
        table.Add({"Undo, 11 records", Duration(undoFew), {}, {}, {}, "-", "-"});
        table.Add({"Undo, 10^6 + 1 records", Duration(undoMany), {}, {}, Ratio(undoMany / undoFew) + " of 11", "-", "-"});
    }

    table.Section("File > Save: Save1Click, each in its own process; peak RSS = growth during Save.");
    costRow("Save, 10 points", saveFew);
    // The 10^6 row needs both runs, because its memory limit is the growth over Save with 10
    // points. The smaller case's problem is reported first.
    if (const auto problem = saveFew.Problem() ? saveFew.Problem() : saveMany.Problem()) {
        problemRow("Save, 10^6 points", *problem, "<= 0.5 s, <= +5 MB", "NOT MET");
    } else {
        const double wall = saveMany.Median("wall_ns");
        // The extra is the difference in peak growth, in bytes. It must be at most 5 MB, so memory
        // stays nearly flat as the journal grows.
        const double extra = (saveMany.Median("rss_kb") - saveFew.Median("rss_kb")) * 1024;
        table.Add({"Save, 10^6 points", Duration(wall), Duration(saveMany.Median("cpu_ns")),
                   Format("%+.1f MB", saveMany.Median("rss_kb") * 1024 / 1e6), Format("%+.1f MB", extra / 1e6) + " vs 10",
                   "<= 0.5 s, <= +5 MB", Verdict(wall <= 0.5e9 && extra <= 5e6)});
    }

    table.Section("File > Export: Export1Click of the same journal as Save, each in its own process; peak RSS = growth");
    table.Section("during Export, against Save of 10 points (flat memory: the same few MB whatever the count).");
    for (const auto &[name, series] : {std::pair<const char *, const Series *>{"Export CSV, 10^6 points", &exportCsv},
                                       {"Export GeoJSON, 10^6 points", &exportGeoJson}}) {
        // Each export is judged against the growth of Save with 10 points, so a problem in either
        // case replaces the row.
        if (const auto problem = series->Problem() ? series->Problem() : saveFew.Problem()) {
            problemRow(name, *problem, "<= 1 s, <= +5 MB", "NOT MET");
            continue;
        }
        const double wall = series->Median("wall_ns");
        const double extra = (series->Median("rss_kb") - saveFew.Median("rss_kb")) * 1024;
        table.Add({name, Duration(wall), Duration(series->Median("cpu_ns")),
                   Format("%+.1f MB", series->Median("rss_kb") * 1024 / 1e6), Format("%+.1f MB", extra / 1e6) + " vs Save 10",
                   "<= 1 s, <= +5 MB", Verdict(wall <= 1e9 && extra <= 5e6)});
    }

    table.Section(ownFixedText ? "FixedText: kilometres, width 15, 4 decimals; median of 301 batches of 1024 calls."
                               : "FixedText: bench_fixedtext, the slowest of its kinds of values.");
    const std::string fixedName = "FixedText per call";
    if (const auto problem = fixedText.Problem()) {
        problemRow(fixedName, *problem, "<= 150 ns", "NOT MET");
    } else {
        const double ns = fixedText.Median("ns_per_call");
        table.Add({fixedName, Format("%.1f ns", ns), {}, {}, {}, "<= 150 ns", Verdict(ns <= 150)});
    }

    // The header line is printed only in text mode, above the table.
    if (!options.Markdown)
        std::cout << "Medians of " << options.Runs << " runs, each case in a fresh process; ratios within this run.\n";
    table.Print(options.Markdown);
    return 0;
}

// Exit status 2 marks wrong usage, apart from the 1 used for errors that are thrown.
int Usage()
{
    std::cerr << "usage: bench_table --measure BENCH_MEASURE --folder DIR [--runs N] [--markdown]\n"
                 "                   [--fixedtext-bench BENCH_FIXEDTEXT] [--view BENCH_VIEW] [--trace BENCH_TRACE]\n"
                 "                   [--keep]\n"
                 "       bench_table generate KIND PATH [WIDTH HEIGHT]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Generate mode writes a single scan and prints its size, without running anything. Width
        // and height are passed as 0 when they are not given.
        if (!args.empty() && args[0] == "generate") {
            if (args.size() != 3 && args.size() != 5)
                return Usage();
            // ScanKindNamed resolves the kind name; the catch below reports anything it throws.
            const ScanKindInfo &info = ScanKindNamed(args[1]);
            const int width = args.size() == 5 ? std::stoi(args[3]) : 0;
            const int height = args.size() == 5 ? std::stoi(args[4]) : 0;
            std::cout << WriteMapScan(info.Kind, args[2], width, height) << " bytes\n";
            return 0;
        }
        Options options;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // An option that needs a value but comes last fails the hasValue test, so it falls
            // through to Usage.
            const bool hasValue = i + 1 < args.size();
            if (args[i] == "--measure" && hasValue)
                options.Measure = args[++i];
            else if (args[i] == "--folder" && hasValue)
                options.Folder = args[++i];
            else if (args[i] == "--fixedtext-bench" && hasValue)
                options.FixedTextBench = args[++i];
            else if (args[i] == "--view" && hasValue)
                options.ViewBench = args[++i];
            else if (args[i] == "--trace" && hasValue)
                options.TraceBench = args[++i];
            else if (args[i] == "--runs" && hasValue)
                options.Runs = std::max(1, std::stoi(args[++i]));
            else if (args[i] == "--markdown")
                options.Markdown = true;
            else if (args[i] == "--keep")
                options.Keep = true;
            else
                return Usage();
        }
        // Only the measuring program and the folder are required; the view, trace and external
        // FixedText benches add their sections only when given.
        if (options.Measure.empty() || options.Folder.empty())
            return Usage();
        return PrintTable(options);
    } catch (const std::exception &error) {
        std::cerr << "bench_table: " << error.what() << "\n";
        return 1;
    }
}
