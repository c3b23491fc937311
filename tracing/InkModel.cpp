#include "tracing/InkModel.h"

#include "picture/Picture.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Colours nearer to the paper than this (in RGB units) are paper: scanner noise and JPEG
// ringing stay below it, the faintest printed line above.
constexpr int InkDistance = 60;
// How far a colour may lie off the way from paper to ink, as a fraction of that way, before it
// is another colour altogether.
constexpr float OffTheWay = 0.5f;
// Around the press, the window that tells the paper: wide enough that the paper outweighs the
// thickest line.
constexpr int PaperMargin = 16;

int DistanceSquared(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

// The colours of the pixels in `area`, row by row.
std::vector<QRgb> ColoursIn(const Picture &picture, const QRect &area)
{
    std::vector<QRgb> colours(std::size_t(area.width()) * std::size_t(area.height()));
    for (int y = area.top(); y <= area.bottom(); ++y)
        picture.ConvertSpan(area.left(), y, area.width(),
                            colours.data() + std::size_t(y - area.top()) * std::size_t(area.width()));
    return colours;
}

// The most common colour, at 4 bits a channel, averaged over the pixels that have it: the paper.
QRgb CommonestColour(const std::vector<QRgb> &colours)
{
    std::vector<std::uint32_t> counts(4096, 0);
    const auto bin = [](QRgb c) { return ((qRed(c) >> 4) << 8) | ((qGreen(c) >> 4) << 4) | (qBlue(c) >> 4); };
    for (const QRgb c : colours)
        ++counts[std::size_t(bin(c))];
    const int mode = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    long r = 0, g = 0, b = 0, n = 0;
    for (const QRgb c : colours) {
        if (bin(c) == mode) {
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    }
    return n == 0 ? qRgb(255, 255, 255) : qRgb(int(r / n), int(g / n), int(b / n));
}

} // namespace

InkModel::InkModel(QRgb paper, QRgb ink)
    : paper_(paper)
    , ink_(ink)
{
    paperRgb_[0] = float(qRed(paper));
    paperRgb_[1] = float(qGreen(paper));
    paperRgb_[2] = float(qBlue(paper));
    towardsInk_[0] = float(qRed(ink) - qRed(paper));
    towardsInk_[1] = float(qGreen(ink) - qGreen(paper));
    towardsInk_[2] = float(qBlue(ink) - qBlue(paper));
    const float lengthSquared =
        towardsInk_[0] * towardsInk_[0] + towardsInk_[1] * towardsInk_[1] + towardsInk_[2] * towardsInk_[2];
    valid_ = lengthSquared >= float(InkDistance * InkDistance);
    if (!valid_)
        return;
    inverseLengthSquared_ = 1.0f / lengthSquared;
    residualScale_ = 1.0f / (OffTheWay * std::sqrt(lengthSquared));
}

float InkModel::Membership(QRgb colour) const
{
    if (!valid_)
        return 0;
    const float v[3] = {float(qRed(colour)) - paperRgb_[0], float(qGreen(colour)) - paperRgb_[1],
                        float(qBlue(colour)) - paperRgb_[2]};
    const float along = (v[0] * towardsInk_[0] + v[1] * towardsInk_[1] + v[2] * towardsInk_[2]) * inverseLengthSquared_;
    float off = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = v[i] - along * towardsInk_[i];
        off += d * d;
    }
    const float share = std::clamp(along, 0.0f, 1.0f);
    const float sameColour = std::clamp(1.0f - std::sqrt(off) * residualScale_, 0.0f, 1.0f);
    return share * sameColour;
}

std::vector<InkFound> FindInks(const Picture &picture, QPoint press, int radius, std::size_t count)
{
    const QRect bounds(0, 0, picture.Width(), picture.Height());
    if (picture.IsEmpty() || !bounds.contains(press) || count == 0)
        return {};
    const int reach = std::max(radius, 1) + PaperMargin;
    const QRect area = QRect(press - QPoint(reach, reach), press + QPoint(reach, reach)) & bounds;
    const std::vector<QRgb> colours = ColoursIn(picture, area);
    const auto colourAt = [&](QPoint p) {
        return colours[std::size_t(p.y() - area.top()) * std::size_t(area.width()) + std::size_t(p.x() - area.left())];
    };
    const QRgb paper = CommonestColour(colours);

    // The ink pixels within the radius, nearest the press first.
    std::vector<std::pair<int, QPoint>> inked;
    for (int y = std::max(area.top(), press.y() - radius); y <= std::min(area.bottom(), press.y() + radius); ++y) {
        for (int x = std::max(area.left(), press.x() - radius); x <= std::min(area.right(), press.x() + radius); ++x) {
            const int d = (x - press.x()) * (x - press.x()) + (y - press.y()) * (y - press.y());
            if (d <= radius * radius && DistanceSquared(colourAt({x, y}), paper) > InkDistance * InkDistance)
                inked.push_back({d, QPoint(x, y)});
        }
    }
    std::sort(inked.begin(), inked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    std::vector<InkFound> found;
    for (const auto &near : inked) {
        const QPoint pixel = near.second;
        // One spot of ink once: a pixel near a core found already belongs to it.
        const bool known = std::any_of(found.begin(), found.end(), [&](const InkFound &ink) {
            const QPoint d = ink.Core - pixel;
            return d.x() * d.x() + d.y() * d.y() <= 9;
        });
        if (known)
            continue;

        // Up to the core: an anti-aliased edge is paler than the middle of the line.
        QPoint core = pixel;
        for (int climb = 0; climb < 8; ++climb) {
            QPoint best = core;
            int bestDistance = DistanceSquared(colourAt(core), paper);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint next = core + QPoint(dx, dy);
                    if (!area.contains(next))
                        continue;
                    const int d = DistanceSquared(colourAt(next), paper);
                    if (d > bestDistance) {
                        best = next;
                        bestDistance = d;
                    }
                }
            }
            if (best == core)
                break;
            core = best;
        }

        // The ink: the colour of the core, averaged with its neighbours of nearly its strength.
        const int strongest = DistanceSquared(colourAt(core), paper);
        long r = 0, g = 0, b = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p = core + QPoint(dx, dy);
                if (!area.contains(p) || DistanceSquared(colourAt(p), paper) * 100 < strongest * 72)
                    continue;
                const QRgb c = colourAt(p);
                r += qRed(c);
                g += qGreen(c);
                b += qBlue(c);
                ++n;
            }
        }
        const InkModel model(paper, qRgb(int(r / n), int(g / n), int(b / n)));
        if (model.IsValid())
            found.push_back({model, core});
        if (found.size() == count)
            break;
    }
    return found;
}

std::optional<InkFound> FindInk(const Picture &picture, QPoint press, int radius)
{
    const std::vector<InkFound> found = FindInks(picture, press, radius, 1);
    if (found.empty())
        return std::nullopt;
    return found.front();
}
