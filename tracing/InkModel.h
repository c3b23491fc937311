#pragma once
// The colour of the line the user pressed against the paper around it. A pixel's membership is
// how much of it is that ink: 1 on the line's core, fractions on anti-aliased edges, 0 on the
// paper and on ink of another colour (a black contour crossing a red boundary).

#include <QPoint>
#include <QRgb>

#include <cstddef>
#include <optional>
#include <vector>

class Picture;

class InkModel {
public:
    InkModel() = default;
    InkModel(QRgb paper, QRgb ink);

    bool IsValid() const { return valid_; }
    QRgb Paper() const { return paper_; }
    QRgb Ink() const { return ink_; }

    // From 0 (paper, or a colour off the way from paper to ink) to 1 (the ink itself).
    float Membership(QRgb colour) const;

private:
    bool valid_ = false;
    QRgb paper_ = 0;
    QRgb ink_ = 0;
    float paperRgb_[3] = {0, 0, 0};
    float towardsInk_[3] = {0, 0, 0}; // ink - paper
    float inverseLengthSquared_ = 0;
    float residualScale_ = 0; // 1 / the distance off the way at which membership falls to 0
};

// What a press finds: the ink nearest `press` within `radius` pixels, told from the paper
// around it, and the pixel of the line's core it climbed to.
struct InkFound {
    InkModel Model;
    QPoint Core;
};

// Nothing when only paper lies within `radius` of the press.
std::optional<InkFound> FindInk(const Picture &picture, QPoint press, int radius);
// The same for each spot of ink within `radius` (a line, a speck, a letter), nearest the press
// first, at most `count` of them.
std::vector<InkFound> FindInks(const Picture &picture, QPoint press, int radius, std::size_t count);
