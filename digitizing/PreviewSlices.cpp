#include "digitizing/PreviewSlices.h"

#include "digitizing/LineFollowing.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Each call aims at a few milliseconds, so a slice ends near its time however slow a step is.
constexpr long long CallMicroseconds = 2000;
constexpr std::size_t FewestSteps = 50;
constexpr std::size_t MostSteps = 1u << 20;

} // namespace

PreviewSlices::PreviewSlices(LineFollowing &following)
    : following_(following)
{
}

bool PreviewSlices::PointerAt(const DigitizerContext &ctx, QPoint pixel, int radius)
{
    pending_ = false; // the work before is replaced, also when this call fails
    QElapsedTimer clock;
    clock.start();
    const std::size_t steps = steps_;
    const bool complete = following_.PointerAt(ctx, pixel, radius, steps);
    Learn(steps, clock.nsecsElapsed() / 1000, complete);
    pending_ = !complete;
    return complete;
}

bool PreviewSlices::Slice()
{
    if (!pending_)
        return true;
    pending_ = false; // until this slice has done its part
    QElapsedTimer slice;
    slice.start();
    bool complete = false;
    while (!complete && slice.elapsed() < SliceMilliseconds) {
        QElapsedTimer call;
        call.start();
        const std::size_t steps = steps_;
        complete = following_.Continue(steps);
        Learn(steps, call.nsecsElapsed() / 1000, complete);
    }
    pending_ = !complete;
    return complete;
}

void PreviewSlices::Learn(std::size_t steps, long long microseconds, bool complete)
{
    // Any call that took too long says the steps are slow here; only one that used its whole
    // budget (it did not complete) says they are fast. Halving and doubling keep the count
    // near its aim without following one odd call far.
    if (microseconds > 2 * CallMicroseconds)
        steps_ = std::max(FewestSteps, steps / 2);
    else if (!complete && microseconds < CallMicroseconds / 2)
        steps_ = std::min(MostSteps, steps * 2);
}
