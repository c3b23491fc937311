#pragma once
// The off-the-shelf way to follow a line, for comparison with ours: the window around the line
// binarised with OpenCV (grey, Otsu's threshold), thinned to a one-pixel skeleton
// (cv::ximgproc::thinning, Zhang and Suen), the skeleton's pixels made a graph of 8-neighbours,
// and the shortest way through it from the start to the pointer.

#include <QPoint>
#include <QRect>

class Picture;

struct SkeletonRoute {
    QRect Window;            // the part of the picture binarised
    int SkeletonPixels = 0;  // nodes of the graph
    bool Reached = false;    // the pointer's skeleton pixel joins the start's
    double PathPixels = 0;   // length of the way found, diagonal steps counted as sqrt(2)
};

// The way along the skeleton from the skeleton pixel nearest `start` to the one nearest
// `pointer`, each within `radius` pixels, in the window of the two widened by `margin`.
SkeletonRoute FollowBySkeleton(const Picture &picture, QPoint start, QPoint pointer, int radius, int margin);
