// Painting the map view at every zoom, Fit Sheet after Open, the magnifier and the reduced
// copies, on one scan; bench_table starts it once per scan and run and reads its key=value line.
//
//   bench_view FILE
//
// Frames are 1920 x 1080 views painted into an image through MapPicture::Paint, as the Map
// control paints them. Prints (times in nanoseconds):
//   fit_ns               from the end of Open to the first Fit Sheet frame painted, the
//                        reduced copies' background build included
//   zoom_<z>_ns          the frame after a zoom step into zoom z about the view's centre
//   scroll_<z>_ns        median frame after a scroll step of 60 view pixels at zoom z
//   magnifier_ns         median update of the magnifier for a pointer move by one pixel
//   reduced_bytes, picture_bytes   the reduced copies' memory and the picture's own

#include "Measuring.h"
#include "picture/Pyramid.h"
#include "view/Magnifier.h"
#include "view/MapPicture.h"
#include "view/Zoom.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr QSize Screen(1920, 1080);
constexpr int ScrollStep = 60; // one wheel notch: three lines of 20 pixels

// Paints the view whose top left is view position `origin` and returns how long it took.
std::int64_t Frame(const MapPicture &picture, const Zoom &zoom, QPoint origin, QImage &screen)
{
    const std::int64_t start = NowNs();
    QPainter painter(&screen);
    painter.translate(-origin);
    picture.Paint(painter, QRect(origin, Screen), zoom);
    painter.end();
    return NowNs() - start;
}

// The view origin that puts image pixel `pixel` in the middle of the screen.
QPoint CentredOn(const Zoom &zoom, QPoint pixel)
{
    return zoom.ViewPositionOf(pixel) - QPoint(Screen.width() / 2, Screen.height() / 2);
}

int Measure(const std::string &path)
{
    MapPicture picture;
    picture.Load(path);
    QImage screen(Screen, QImage::Format_RGB32);
    screen.fill(0);
    const QSize size(picture.Width(), picture.Height());

    const Zoom fit = Zoom::ToFit(size, Screen);
    std::cout << "fit_ns=" << Frame(picture, fit, QPoint(0, 0), screen);

    // From Fit Sheet inwards, each zoom reached by a step about the sheet's centre.
    const QPoint middle(size.width() / 2, size.height() / 2);
    const std::pair<const char *, Zoom> zooms[] = {
        {"1_16", Zoom::Out(16)}, {"1_2", Zoom::Out(2)}, {"1", Zoom()}, {"4", Zoom::In(4)}, {"32", Zoom::In(32)},
    };
    for (const auto &[name, zoom] : zooms) {
        QPoint origin = CentredOn(zoom, middle);
        std::cout << " zoom_" << name << "_ns=" << Frame(picture, zoom, origin, screen);
        std::vector<std::int64_t> scrolls;
        for (int step = 0; step < 20; ++step) {
            origin += step < 10 ? QPoint(ScrollStep, 0) : QPoint(0, ScrollStep);
            scrolls.push_back(Frame(picture, zoom, origin, screen));
        }
        std::cout << " scroll_" << name << "_ns=" << Median(scrolls);
    }

    // The magnifier over a view of the sheet, the pointer moving a pixel at a time.
    QWidget viewport;
    viewport.resize(Screen);
    Magnifier magnifier(&viewport);
    magnifier.SetPicture(&picture);
    QImage panel(magnifier.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<std::int64_t> moves;
    for (int step = 0; step < 200; ++step) {
        const std::int64_t start = NowNs();
        magnifier.ShowAround(middle + QPoint(step, step / 3), QPoint(400 + step, 300));
        magnifier.render(&panel);
        moves.push_back(NowNs() - start);
    }
    std::cout << " magnifier_ns=" << Median(moves);

    const Pyramid reduced(picture.Scan());
    reduced.WaitUntilBuilt();
    std::cout << " reduced_bytes=" << reduced.StoredBytes() << " picture_bytes=" << picture.Scan().ByteSize()
              << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Everything is painted into images: no window system is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    if (argc != 2) {
        std::cerr << "usage: bench_view FILE\n";
        return 2;
    }
    try {
        return Measure(argv[1]);
    } catch (const std::exception &error) {
        std::cerr << "bench_view: " << error.what() << "\n";
        return 3;
    }
}
