#pragma once
// The kinds of transformation a set of control points can be fitted with, lowest order first.

#include <array>
#include <string>

enum class TransformKind {
    Similarity,      // Helmert: one scale, a rotation and a shift; 4 parameters
    Affine,          // 6 parameters
    Projective,      // 8 parameters: a plane seen in perspective
    Polynomial2,     // 12 parameters: every monomial up to the second degree, in x and in y
    Polynomial3,     // 20 parameters
    ThinPlateSpline, // exact at every point, with an affine part; smoothest bend between them
};

inline constexpr std::array<TransformKind, 6> AllTransformKinds{
    TransformKind::Similarity,  TransformKind::Affine,      TransformKind::Projective,
    TransformKind::Polynomial2, TransformKind::Polynomial3, TransformKind::ThinPlateSpline};

// The fewest switched-on points that determine the kind.
int MinimumPoints(TransformKind kind);

// As a message names it: "similarity", "affine", "projective", "second-order polynomial"...
std::string TransformKindName(TransformKind kind);
