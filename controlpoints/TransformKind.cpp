/*
 * Each switch covers every enumerator; the returns after them only meet a value outside the enum.
 */
#include "controlpoints/TransformKind.h"

int MinimumPoints(TransformKind kind)
{
    switch (kind) {
    // Half the parameter count, since each point gives two equations: Polynomial3's 20 parameters
    // need 10 points; the spline needs 3 for its affine part.
    case TransformKind::Similarity: return 2;
    case TransformKind::Affine: return 3;
    case TransformKind::Projective: return 4;
    case TransformKind::Polynomial2: return 6;
    case TransformKind::Polynomial3: return 10;
    case TransformKind::ThinPlateSpline: return 3;
    }
    return 0;
}

std::string TransformKindName(TransformKind kind)
{
    switch (kind) {
    case TransformKind::Similarity: return "similarity";
    case TransformKind::Affine: return "affine";
    case TransformKind::Projective: return "projective";
    case TransformKind::Polynomial2: return "second-order polynomial";
    case TransformKind::Polynomial3: return "third-order polynomial";
    case TransformKind::ThinPlateSpline: return "thin plate spline";
    }
    return "unknown";
}
