/*
 * Keeps the loaded scan, its reduced copies, the drawing, the marks and the tile cache in step. A
 * load replaces all of them together, and each change the canvas reports first drops the cached
 * reduced tiles it touches, then tells the view.
 */
#include "view/MapPicture.h"

#include "decoders/BitmapFile.h"
#include "files/FileNames.h"
#include "picture/Pyramid.h"

MapPicture::MapPicture()
    : canvas_(drawing_)
{
    canvas_.KeepMarksIn(&marks_);
    // Reduced tiles have the drawing baked into them, so they must go before the view repaints the
    // area; 1:1 tiles hold only the scan and stay.
    canvas_.Changed = [this](const QRect &area) {
        tiles_.ForgetDrawing(area);
        if (DrawingChanged)
            DrawingChanged(area);
    };
}

MapPicture::~MapPicture() = default;

void MapPicture::RestoreMarks(const QRect &area)
{
    drawing_.RestoreFrom(marks_, area);
}

void MapPicture::Load(const std::string &path, const Progress &progress)
{
    LoadIf(path, {}, progress);
}

bool MapPicture::LoadIf(const std::string &path, const std::function<bool(const Picture &decoded)> &accept,
                        const Progress &progress)
{
    // The guard clears the file name however LoadIf ends, including a throw from the decoder, so
    // Loading() is empty again once it returns.
    struct LoadingScope {
        std::string &name;
        ~LoadingScope() { name.clear(); }
    } loading{loading_ = FileNameOf(path)};
    if (LoadStarted)
        LoadStarted();

    // On failure or refusal nothing below runs: the current picture and its drawing stay.
    PictureNotes notes;
    Picture loaded = LoadBitmapFile(path, progress, &notes);
    if (accept && !accept(loaded))
        return false;
    notes_ = notes;
    reduced_.reset(); // it reads the old scan until it has stopped
    scan_ = std::move(loaded);
    reduced_ = std::make_unique<Pyramid>(scan_);
    drawing_.Reset(scan_.Width(), scan_.Height());
    marks_.Reset(scan_.Width(), scan_.Height());
    tiles_.Clear();
    canvas_.Reset();
    ++loads_;
    if (Replaced)
        Replaced();
    return true;
}

QRgb MapPicture::Pixel(int x, int y) const
{
    // An overlay value of zero means nothing was drawn there, so the scan shows through.
    const QRgb drawn = drawing_.At(x, y);
    return drawn != 0 ? drawn : scan_.Pixel(x, y);
}

void MapPicture::Paint(QPainter &painter, const QRect &exposed, const Zoom &zoom) const
{
    // Before the first load there are no reduced copies and nothing is painted.
    if (reduced_)
        tiles_.Paint(painter, exposed, zoom, scan_, *reduced_, drawing_);
}
