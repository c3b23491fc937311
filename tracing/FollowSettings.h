#pragma once
// How lines are followed: what the user may set in the settings file.

struct FollowSettings {
    // How far the journalled path may stray from the traced centre, in pixels.
    double Tolerance = 0.5;
    // The longest break in a line (a dash's gap, a dropout, lettering across it) that is jumped
    // along the line's direction, in pixels.
    int MaximumGap = 12;
};
