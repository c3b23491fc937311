// One measured case of the benchmark table, each run in a fresh process so that its peak memory
// is its own; bench_table starts it once per case and run. `open` is also for people.
//
//   bench_measure open FILE [--png OUT]  File > Open of any scan it reads (BMP, TIFF, PNG, JPEG):
//                                        its wall time, CPU time and peak memory; OUT gets the
//                                        decoded scan as a PNG. A refused file prints the error
//                                        box's text, exit 1.
//   bench_measure ours FILE              Open up to ready to paint, then 1920 x 1080 frames
//   bench_measure qt FILE                Qt's reader and conversion to 32-bit colour
//   bench_measure floor FILE             a bitmap: the whole file read into one fresh buffer;
//                                        TIFF, PNG, JPEG: the same library's plain decoding of
//                                        every pixel into one fresh buffer
//   bench_measure click FILE             digitizing press and Undo, 10 and 10^6 in the journal
//   bench_measure save POINTS            File > Save of a journal of POINTS records
//   bench_measure export POINTS EXT      File > Export of a journal of POINTS records to EXT (gpkg, csv...)
//   bench_measure fixedtext              FixedText per call
//
// Apart from `open`, each prints one line of key=value figures (times in nanoseconds, memory in
// KiB); a file that cannot be opened prints "refused=" and the message instead.

#include "app/DigitizerContext.h"
#include "app/text/FixedText.h"
#include "calibration/CalibrationModel.h"
#include "digitizing/DigitizingCommands.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "export/JournalExport.h"
#include "Measuring.h"
#include "Refusal.h"
#include "picture/PictureImage.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"
#include "view/MapPicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Cost {
    std::int64_t WallNs = 0;
    std::int64_t CpuNs = 0;
    long BaselineKb = 0;
    long PeakKb = 0;
    long GrowthKb() const { return PeakKb - BaselineKb; }
};

// Wall time, CPU time (user and system) and peak growth of resident memory from construction
// to Stop.
class CostMeter {
public:
    CostMeter() : baselineKb_(ResidentKb()), cpuNs_(CpuNs()), wallNs_(NowNs()) {}

    Cost Stop() const
    {
        Cost cost;
        cost.WallNs = NowNs() - wallNs_;
        cost.CpuNs = CpuNs() - cpuNs_;
        cost.BaselineKb = baselineKb_;
        cost.PeakKb = PeakResidentKb();
        return cost;
    }

private:
    long baselineKb_;
    std::int64_t cpuNs_;
    std::int64_t wallNs_;
};

void PrintCost(const Cost &cost)
{
    std::cout << "wall_ns=" << cost.WallNs << " cpu_ns=" << cost.CpuNs << " rss_base_kb=" << cost.BaselineKb
              << " rss_peak_kb=" << cost.PeakKb << " rss_kb=" << cost.GrowthKb();
}

const char *LayoutName(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Indexed1: return "1-bit palette";
    case PixelLayout::Indexed2: return "2-bit palette";
    case PixelLayout::Indexed4: return "4-bit palette";
    case PixelLayout::Indexed8: return "8-bit palette";
    case PixelLayout::Masked16: return "16-bit";
    case PixelLayout::Masked32: return "32-bit";
    case PixelLayout::Bgr24: return "24-bit";
    }
    return "?";
}

int OpenForPeople(const std::string &path, const std::string &pngPath)
{
    MapPicture picture;
    const CostMeter meter;
    const std::string refusal = RefusalText([&] { picture.Load(path); });
    const Cost cost = meter.Stop();
    if (!refusal.empty()) {
        std::cout << refusal << "\n";
        return 1;
    }
    const Picture &scan = picture.Scan();
    std::printf("%s: %d x %d, %s, %.1f MB at its own depth\n", path.c_str(), scan.Width(), scan.Height(),
                LayoutName(scan.Layout()), double(scan.ByteSize()) / 1e6);
    std::printf("wall %.3f s, CPU %.3f s, peak RSS %.1f MB (%.1f MB before Open, %+.1f MB)\n",
                double(cost.WallNs) / 1e9, double(cost.CpuNs) / 1e9, double(cost.PeakKb) / 1024,
                double(cost.BaselineKb) / 1024, double(cost.GrowthKb()) / 1024);
    if (!pngPath.empty()) {
        const QImage image = PictureToImage(scan);
        if (image.isNull() || !image.save(QString::fromStdString(pngPath), "PNG")) {
            std::cerr << "cannot write " << pngPath << "\n";
            return 2;
        }
        std::printf("wrote %s\n", pngPath.c_str());
    }
    return 0;
}

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;

// The first frame painted after Open at the top left, then frames scrolled 100 pixels at a time,
// 30 to the right and 30 down, each a whole 1920 x 1080 viewport.
void MeasurePaint(const MapPicture &picture)
{
    QImage screen(ScreenWidth, ScreenHeight, QImage::Format_RGB32);
    screen.fill(0);
    QPainter painter(&screen);
    const auto frame = [&](QPoint origin) {
        const std::int64_t start = NowNs();
        painter.resetTransform();
        painter.translate(-origin);
        picture.Paint(painter, QRect(origin, QSize(ScreenWidth, ScreenHeight)));
        return NowNs() - start;
    };
    const int maxX = std::max(0, picture.Width() - ScreenWidth);
    const int maxY = std::max(0, picture.Height() - ScreenHeight);
    const std::int64_t cold = frame({0, 0});
    std::vector<std::int64_t> warm;
    for (int step = 1; step <= 30; ++step)
        warm.push_back(frame({std::min(100 * step, maxX), 0}));
    for (int step = 1; step <= 30; ++step)
        warm.push_back(frame({std::min(3000, maxX), std::min(100 * step, maxY)}));
    std::cout << " paint_cold_ns=" << cold << " paint_warm_ns=" << Median(warm);
}

int MeasureOurs(const std::string &path)
{
    MapPicture picture;
    const CostMeter meter;
    const std::string refusal = RefusalText([&] { picture.Load(path); });
    const Cost cost = meter.Stop();
    if (!refusal.empty()) {
        std::cout << "refused=" << refusal << "\n";
        return 0;
    }
    PrintCost(cost);
    MeasurePaint(picture);
    std::cout << "\n";
    return 0;
}

int MeasureQt(const std::string &path)
{
    QImageReader::setAllocationLimit(0);
    const CostMeter meter;
    QImageReader reader(QString::fromStdString(path));
    QImage image;
    std::string refusal;
    if (!reader.read(&image)) {
        refusal = reader.errorString().toStdString();
    } else {
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            refusal = "no 32-bit image of this size";
    }
    const Cost cost = meter.Stop();
    if (!refusal.empty()) {
        std::cout << "refused=" << refusal << "\n";
        return 0;
    }
    PrintCost(cost);
    std::cout << "\n";
    return 0;
}

int MeasureFileFloor(const std::string &path)
{
    const CostMeter meter;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::cout << "refused=" << std::strerror(errno) << "\n";
        return 0;
    }
    const auto size = std::size_t(info.st_size);
    std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    ::close(fd);
    // Every page once more, so none of the buffer is left untouched.
    unsigned sum = 0;
    for (std::size_t at = 0; at < done; at += 4096)
        sum += static_cast<unsigned char>(buffer[at]);
    const Cost cost = meter.Stop();
    if (done != size) {
        std::cout << "refused=short read\n";
        return 0;
    }
    PrintCost(cost);
    std::cout << " checksum=" << sum << "\n";
    return 0;
}

std::string LowerExtension(const std::string &path)
{
    const auto dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// libtiff's own decoding of every strip or tile into one buffer, nothing converted.
std::string TiffFloor(const std::string &path, std::size_t &bytes)
{
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return "libtiff cannot open it";
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const auto pieceBytes = std::size_t(tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff));
    bytes = pieceBytes * pieces;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes]);
    std::string problem;
    for (std::uint32_t piece = 0; piece < pieces && problem.empty(); ++piece) {
        std::uint8_t *into = buffer.get() + std::size_t(piece) * pieceBytes;
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, piece, into, tmsize_t(pieceBytes))
                                   : TIFFReadEncodedStrip(tiff, piece, into, tmsize_t(pieceBytes));
        if (got < 0)
            problem = "libtiff cannot decode it";
    }
    TIFFClose(tiff);
    return problem;
}

// libpng's and libjpeg's decoders in frames of plain values, as their longjmp needs.
bool PngFloorRows(png_structp png, png_infop info, std::FILE *file, std::uint8_t **buffer, std::size_t *bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    *bytes = rowBytes * height;
    *buffer = static_cast<std::uint8_t *>(std::malloc(*bytes));
    png_bytepp rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (*buffer == nullptr || rows == nullptr) {
        std::free(rows);
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = *buffer + std::size_t(y) * rowBytes;
    png_read_image(png, rows);
    std::free(rows);
    png_read_end(png, nullptr);
    return true;
}

std::string PngFloor(const std::string &path, std::size_t &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::uint8_t *buffer = nullptr;
    const bool read = PngFloorRows(png, info, file, &buffer, &bytes);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::free(buffer);
    return read ? std::string() : "libpng cannot decode it";
}

struct JpegJump {
    jpeg_error_mgr Manager;
    std::jmp_buf Buffer;
};

[[noreturn]] void JpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegJump *>(info->err)->Buffer, 1);
}

bool JpegFloorRows(j_decompress_ptr info, std::FILE *file, std::uint8_t **buffer, std::size_t *bytes)
{
    if (setjmp(reinterpret_cast<JpegJump *>(info->err)->Buffer))
        return false;
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    jpeg_start_decompress(info);
    const std::size_t rowBytes = std::size_t(info->output_width) * std::size_t(info->output_components);
    *bytes = rowBytes * info->output_height;
    *buffer = static_cast<std::uint8_t *>(std::malloc(*bytes));
    if (*buffer == nullptr)
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = *buffer + std::size_t(info->output_scanline) * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

std::string JpegFloor(const std::string &path, std::size_t &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::strerror(errno);
    jpeg_decompress_struct info {};
    JpegJump jump {};
    info.err = jpeg_std_error(&jump.Manager);
    jump.Manager.error_exit = JpegFailed;
    std::uint8_t *buffer = nullptr;
    const bool read = JpegFloorRows(&info, file, &buffer, &bytes);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    std::free(buffer);
    return read ? std::string() : "libjpeg cannot decode it";
}

// The floor of a scan a library compresses: that library decoding it plainly, every pixel
// into one buffer, before the buffer is freed.
int MeasureFloor(const std::string &path)
{
    const std::string extension = LowerExtension(path);
    if (extension != "tif" && extension != "tiff" && extension != "png" && extension != "jpg" && extension != "jpeg")
        return MeasureFileFloor(path);
    const CostMeter meter;
    std::size_t bytes = 0;
    const std::string problem = extension == "png"   ? PngFloor(path, bytes)
                                : extension == "jpg" || extension == "jpeg" ? JpegFloor(path, bytes)
                                                                            : TiffFloor(path, bytes);
    const Cost cost = meter.Stop();
    if (!problem.empty()) {
        std::cout << "refused=" << problem << "\n";
        return 0;
    }
    PrintCost(cost);
    std::cout << " decoded_bytes=" << bytes << "\n";
    return 0;
}

// A small pseudo-random walk for click positions and journal contents.
class Walk {
public:
    int Next(int range)
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((state_ >> 33) % std::uint64_t(range));
    }

private:
    std::uint64_t state_ = 12345;
};

// Appends `count` records to the journal file behind the journal's back, a few thousand per
// write, so a large journal is ready in moments and the buffer never raises the peak memory.
void FillJournal(const std::string &journalPath, std::int64_t count, int width, int height)
{
    const int fd = ::open(journalPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw InOutError::FromErrno(errno, journalPath);
    constexpr std::int64_t Chunk = 4096;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(Chunk * JournalRecord::Size);
    Walk walk;
    JournalRecord record;
    for (std::int64_t done = 0; done < count;) {
        bytes.clear();
        const std::int64_t now = std::min(Chunk, count - done);
        for (std::int64_t i = 0; i < now; ++i, ++done) {
            record.StartFlag = done % 1000 == 0 ? 1 : 0;
            record.PixelX = walk.Next(width);
            record.PixelY = walk.Next(height);
            record.MapX = 200.0 + record.PixelX * 1e-3;
            record.MapY = 309.0 - record.PixelY * 1e-3;
            const JournalRecord::Bytes serialised = record.Serialise();
            bytes.insert(bytes.end(), serialised.begin(), serialised.end());
        }
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            ::close(fd);
            throw InOutError(InOut::DiskFull);
        }
    }
    // As after a long session: the earlier records reached the disk long ago, so the kernel
    // is not still writing them back while the clicks are timed.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw InOutError::FromErrno(errno, journalPath);
}

// The calibration rectangle a tenth of the way in from each edge, 1000 pixels to the kilometre
// for a 12000 x 9000 scan.
void Calibrate(DigitizerState &state, int width, int height)
{
    state.SWPixel = {width / 10, height / 10};
    state.NEPixel = {width - width / 10, height - height / 10};
    state.NWPixel = {width / 10, height - height / 10};
    state.SEPixel = {width - width / 10, height / 10};
    state.MapSW = {200.0, 300.0};
    state.MapNE = {200.0 + (width - width / 5) / 1000.0, 300.0 + (height - height / 5) / 1000.0};
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        throw std::runtime_error("the benchmark's calibration was refused");
}

// A calibrated scan, digitizing, with `records` in its journal: the last one the first point of
// the segment being digitized, at the middle of the scan.
class DigitizingDesk {
public:
    DigitizingDesk(const std::string &path, std::int64_t records)
    {
        picture_.Load(path);
        ResetDocument(state_, view_);
        state_.WorkDir = folder_.path().toStdString() + "/";
        state_.JournalFile.CreateJournal(state_.WorkDir);
        state_.Document.Start(state_.WorkDir);
        Calibrate(state_, picture_.Width(), picture_.Height());
        Points1Click(ctx_);
        FillJournal(state_.JournalFile.Path(), records - 1, picture_.Width(), picture_.Height());
        DigitizingPress(ctx_, picture_.Width() / 2, picture_.Height() / 2);
        if (state_.JournalFile.CountPoints() != records)
            throw std::runtime_error("the journal does not hold the records asked for");
    }

    // A press within 40 pixels of the middle and its Undo, `count` times; the times of those
    // after the first `skipped` are added to `presses` and `undos`.
    void PressAndUndo(int count, int skipped, std::vector<std::int64_t> &presses, std::vector<std::int64_t> &undos)
    {
        const int middleX = picture_.Width() / 2;
        const int middleY = picture_.Height() / 2;
        for (int i = 0; i < count; ++i) {
            const int x = middleX - 40 + walk_.Next(81);
            const int y = middleY - 40 + walk_.Next(81);
            const std::int64_t start = NowNs();
            DigitizingPress(ctx_, x, y);
            const std::int64_t pressed = NowNs();
            Undo1Click(ctx_);
            const std::int64_t undone = NowNs();
            if (i >= skipped) {
                presses.push_back(pressed - start);
                undos.push_back(undone - pressed);
            }
        }
    }

private:
    QTemporaryDir folder_;
    DigitizerState state_;
    RecordingView view_;
    ScriptedPrompts prompts_;
    MapPicture picture_;
    DigitizerContext ctx_{state_, view_, prompts_, picture_, {}, {}};
    Walk walk_;
};

// Presses and Undos with 10 and with 10^6 records in the journal, in one process and in
// alternating blocks, so both counts see the same moment of a shared machine and the ratio
// between them is not that of two processes' luck. Each press leaves `records` + 1 in the
// journal, and its Undo `records` again.
int MeasureClick(const std::string &path)
{
    DigitizingDesk few(path, 10);
    DigitizingDesk many(path, 1000000);
    constexpr int Blocks = 40;
    constexpr int PerBlock = 50;
    std::vector<std::int64_t> fewPresses, fewUndos, manyPresses, manyUndos;
    for (int block = 0; block < Blocks; ++block) {
        const int skipped = block == 0 ? 10 : 0; // a few more first, to warm the caches
        few.PressAndUndo(PerBlock + skipped, skipped, fewPresses, fewUndos);
        many.PressAndUndo(PerBlock + skipped, skipped, manyPresses, manyUndos);
    }
    std::cout << "few_press_ns=" << Median(fewPresses) << " few_undo_ns=" << Median(fewUndos)
              << " many_press_ns=" << Median(manyPresses) << " many_undo_ns=" << Median(manyUndos)
              << " samples=" << fewPresses.size() << "\n";
    return 0;
}

// A calibrated document of the 24-bit scan's size whose journal holds `points` records, in a
// scratch folder: what Save and Export are measured on.
struct FilledDocument {
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, "/maps/scan.bmp", {}};

    explicit FilledDocument(std::int64_t points)
    {
        ResetDocument(State, View);
        State.WorkDir = Folder.path().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        State.Document.Start(State.WorkDir);
        Calibrate(State, 12000, 9000);
        FillJournal(State.JournalFile.Path(), points, 12000, 9000);
    }
};

int MeasureSave(std::int64_t points)
{
    FilledDocument document(points);
    document.State.BoundaryFileName = document.Folder.filePath("map.bdy").toStdString();

    const CostMeter meter;
    Save1Click(document.Ctx);
    const Cost cost = meter.Stop();
    if (!document.State.Saved)
        throw std::runtime_error("Save did not finish");
    PrintCost(cost);
    std::cout << " points=" << document.State.JournalFile.CountPoints() << "\n";
    return 0;
}

// File > Export of a journal of `points` records to the format an extension names ("gpkg",
// "csv"...), in British National Grid, as Save is measured.
int MeasureExport(std::int64_t points, const std::string &extension)
{
    FilledDocument document(points);
    const QString path = document.Folder.filePath(QString::fromStdString("map." + extension));
    const auto format = GisFormatOfPath(path.toStdString());
    if (!format)
        throw std::runtime_error("no format has the extension " + extension);
    document.State.MapCoordinateSystem = CoordinateSystem::FromDefinition("EPSG:27700");
    document.Prompts.ExportAnswers = {ExportChoice{path.toStdString(), *format}};

    const CostMeter meter;
    Export1Click(document.Ctx);
    const Cost cost = meter.Stop();
    PrintCost(cost);
    std::cout << " bytes=" << QFileInfo(path).size() << "\n";
    return 0;
}

// Kilometre figures as the boundary file writes them (width 15, 4 decimals), timed in batches
// of 1024 calls; the median batch gives the time per call.
int MeasureFixedText()
{
    constexpr int CallsPerBatch = 1024;
    constexpr int Batches = 301;
    Walk walk;
    std::vector<double> values;
    for (int i = 0; i < CallsPerBatch; ++i)
        values.push_back(100.0 + walk.Next(9000000) * 1e-4);
    std::vector<std::int64_t> batches;
    std::size_t length = 0;
    for (int batch = 0; batch < Batches; ++batch) {
        const std::int64_t start = NowNs();
        for (const double value : values)
            length += FixedText(value, 15, 4).size();
        batches.push_back(NowNs() - start);
    }
    std::cout << "ns_per_call=" << double(Median(batches)) / CallsPerBatch << " length=" << length << "\n";
    return 0;
}

int Usage()
{
    std::cerr << "usage: bench_measure open FILE [--png OUT] | ours FILE | qt FILE | floor FILE |\n"
                 "       click FILE | save POINTS | fixedtext\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are painted into an image, never onto a screen: no window system is needed.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    const std::string &mode = args[0];
    try {
        if (mode == "open" && (args.size() == 2 || (args.size() == 4 && args[2] == "--png")))
            return OpenForPeople(args[1], args.size() == 4 ? args[3] : std::string());
        if (mode == "ours" && args.size() == 2)
            return MeasureOurs(args[1]);
        if (mode == "qt" && args.size() == 2)
            return MeasureQt(args[1]);
        if (mode == "floor" && args.size() == 2)
            return MeasureFloor(args[1]);
        if (mode == "click" && args.size() == 2)
            return MeasureClick(args[1]);
        if (mode == "save" && args.size() == 2)
            return MeasureSave(std::stoll(args[1]));
        if (mode == "export" && args.size() == 3)
            return MeasureExport(std::stoll(args[1]), args[2]);
        if (mode == "fixedtext" && args.size() == 1)
            return MeasureFixedText();
    } catch (const std::exception &error) {
        std::cerr << "bench_measure " << mode << ": " << error.what() << "\n";
        return 3;
    }
    return Usage();
}
