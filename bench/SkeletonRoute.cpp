/*
 * Measures how far the drawing's ink joins two points. The window spanning start and pointer is
 * cut out, turned grey and Otsu-thresholded so dark pixels become ink. The ink is then thinned to
 * a one-pixel Zhang-Suen skeleton. GraphOf turns the skeleton into a pixel graph, NearestNode
 * snaps each end to a skeleton pixel within `radius`, and ShortestWay runs Dijkstra between them.
 * The route keeps the window, the skeleton's size and, when the ends are joined, the path length
 * in pixels, with diagonal steps counting √2.
 */
#include "SkeletonRoute.h"

#include "picture/Picture.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <QRgb>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace {

// The skeleton as a graph: one node per pixel, row by row, and its 8-neighbours as edges in
// compressed rows (the edges of node n are Targets[First[n]] to Targets[First[n + 1] - 1]).
struct PixelGraph {
    std::vector<cv::Point> Pixels;
    // Filled entirely in the first pass, so the second pass can look up any neighbour's node.
    cv::Mat NodeOf; // CV_32S: the node of each skeleton pixel, -1 elsewhere
    std::vector<int> First;
    std::vector<int> Targets;
    std::vector<float> Lengths;
};

PixelGraph GraphOf(const cv::Mat &skeleton)
{
    PixelGraph graph;
    graph.NodeOf = cv::Mat(skeleton.size(), CV_32S, cv::Scalar(-1));
    for (int y = 0; y < skeleton.rows; ++y) {
        const std::uint8_t *row = skeleton.ptr<std::uint8_t>(y);
        int *nodes = graph.NodeOf.ptr<int>(y);
        for (int x = 0; x < skeleton.cols; ++x) {
            // Nodes are numbered in row order, so node n is Pixels[n].
            if (row[x] != 0) {
                nodes[x] = int(graph.Pixels.size());
                graph.Pixels.emplace_back(x, y);
            }
        }
    }
    const float diagonal = std::sqrt(2.0f);
    graph.First.reserve(graph.Pixels.size() + 1);
    for (const cv::Point pixel : graph.Pixels) {
        // Each node's edges are appended contiguously, which makes First the row start of a
        // compressed-row layout. A pixel with skeleton neighbours to its right and lower right
        // gets two edges, of lengths 1 and 1.414.
        graph.First.push_back(int(graph.Targets.size()));
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const cv::Point next(pixel.x + dx, pixel.y + dy);
                if ((dx == 0 && dy == 0) || next.x < 0 || next.y < 0 || next.x >= skeleton.cols || next.y >= skeleton.rows)
                    continue;
                const int node = graph.NodeOf.at<int>(next);
                if (node < 0)
                    continue;
                graph.Targets.push_back(node);
                graph.Lengths.push_back(dx != 0 && dy != 0 ? diagonal : 1.0f);
            }
        }
    }
    // The closing entry lets the last node's edges end at First[n + 1] like every other node's.
    graph.First.push_back(int(graph.Targets.size()));
    return graph;
}

// The skeleton pixel nearest `at` within `radius`, as a node.
std::optional<int> NearestNode(const PixelGraph &graph, cv::Point at, int radius)
{
    std::optional<int> nearest;
    // Starting one past radius squared limits matches to a circle inside the scanned square. With
    // radius 2, a pixel at offset (2, 1) has d = 5 > 4 and is skipped. The strict comparison keeps
    // the first pixel found in row order on ties.
    int nearestDistance = radius * radius + 1;
    for (int y = std::max(0, at.y - radius); y <= std::min(graph.NodeOf.rows - 1, at.y + radius); ++y) {
        for (int x = std::max(0, at.x - radius); x <= std::min(graph.NodeOf.cols - 1, at.x + radius); ++x) {
            const int node = graph.NodeOf.at<int>(y, x);
            const int d = (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y);
            if (node >= 0 && d < nearestDistance) {
                nearest = node;
                nearestDistance = d;
            }
        }
    }
    return nearest;
}

// Dijkstra from `from` until `to` is settled; its distance, or nothing when it is not joined.
std::optional<double> ShortestWay(const PixelGraph &graph, int from, int to)
{
    std::vector<float> distance(graph.Pixels.size(), std::numeric_limits<float>::infinity());
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    distance[std::size_t(from)] = 0;
    open.push({0.0f, from});
    while (!open.empty()) {
        const auto [d, node] = open.top();
        open.pop();
        // Entries left stale by a later, shorter distance are skipped rather than removed from the
        // queue.
        if (d > distance[std::size_t(node)])
            continue;
        // Stops as soon as `to` is popped, since its distance is final then; for from == to this
        // gives 0.
        if (node == to)
            return d;
        for (int e = graph.First[std::size_t(node)]; e < graph.First[std::size_t(node) + 1]; ++e) {
            const int next = graph.Targets[std::size_t(e)];
            const float through = d + graph.Lengths[std::size_t(e)];
            if (through < distance[std::size_t(next)]) {
                distance[std::size_t(next)] = through;
                open.push({through, next});
            }
        }
    }
    return std::nullopt;
}

} // namespace

SkeletonRoute FollowBySkeleton(const Picture &picture, QPoint start, QPoint pointer, int radius, int margin)
{
    SkeletonRoute route;
    // Normalized because the pointer may lie left of or above the start, then widened by the
    // margin and cut to the picture.
    route.Window = QRect(start, pointer).normalized().adjusted(-margin, -margin, margin, margin)
                   & QRect(0, 0, picture.Width(), picture.Height());
    const QRect &window = route.Window;

    // QRgb words lie in memory as blue, green, red, alpha.
    cv::Mat colours(window.height(), window.width(), CV_8UC4);
    for (int y = 0; y < window.height(); ++y)
        picture.ConvertSpan(window.left(), window.top() + y, window.width(), colours.ptr<QRgb>(y));
    cv::Mat grey;
    cv::cvtColor(colours, grey, cv::COLOR_BGRA2GRAY);
    // Each intermediate image is released once the next is made, so a large window holds only the
    // images of the current step.
    colours.release();
    cv::Mat ink;
    // With THRESH_OTSU the given threshold of 0 is ignored and Otsu's level is used. INV makes the
    // pixels darker than that level 255, the white foreground that thinning expects.
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    grey.release();
    cv::Mat skeleton;
    cv::ximgproc::thinning(ink, skeleton, cv::ximgproc::THINNING_ZHANGSUEN);
    ink.release();

    const PixelGraph graph = GraphOf(skeleton);
    route.SkeletonPixels = int(graph.Pixels.size());
    const cv::Point offset(window.left(), window.top());
    // The ends are shifted into window coordinates, where the skeleton's nodes lie.
    const auto from = NearestNode(graph, cv::Point(start.x(), start.y()) - offset, radius);
    const auto to = NearestNode(graph, cv::Point(pointer.x(), pointer.y()) - offset, radius);
    // When either end has no skeleton pixel within the radius, the route returns without Reached
    // or PathPixels being set.
    if (!from || !to)
        return route;
    if (const auto way = ShortestWay(graph, *from, *to)) {
        route.Reached = true;
        route.PathPixels = *way;
    }
    return route;
}
