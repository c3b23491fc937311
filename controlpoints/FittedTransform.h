#pragma once
// A transformation fitted to control points: image pixel to map position. Fitting works in
// co-ordinates moved to the points' centroid and divided by their spread, on both sides, which
// keeps the normal equations of the polynomials and the projective kind well conditioned on a
// sheet of 20000 pixels and 100 km; Apply undoes that scaling. Rows are turned upright (counted
// upwards) there, so that a similarity keeps a north-up map's sense of turning.

#include "calibration/Positions.h"
#include "controlpoints/TransformKind.h"

#include <Eigen/Dense>

#include <vector>

// The centroid and spread of a set of positions: Normalised = (position - centre) / Spread.
struct Normalisation {
    double CentreX = 0;
    double CentreY = 0;
    double Spread = 1;
};

class FittedTransform {
public:
    TransformKind Kind() const { return kind_; }

    // The map position of image pixel (pixelX, pixelY), row counted down from the top.
    MapPosition Apply(double pixelX, double pixelY) const;
    // Map units per pixel about the pixel: the square root of the Jacobian's determinant (by
    // central differences one pixel either side), for residuals in pixels.
    double LocalScale(double pixelX, double pixelY) const;

    // For the least-squares kinds: how the fitted positions of `pixelX`, `pixelY` (normalised
    // map units) change with the parameters, two rows (X, Y) a position; for the projective
    // kind at the fitted parameters. Empty for the spline.
    Eigen::MatrixXd ParameterJacobian(const std::vector<double> &pixelX,
                                      const std::vector<double> &pixelY) const;

private:
    friend FittedTransform FitPositions(TransformKind, const std::vector<double> &,
                                        const std::vector<double> &, const std::vector<double> &,
                                        const std::vector<double> &);

    TransformKind kind_ = TransformKind::Affine;
    Normalisation pixel_;
    Normalisation map_;
    // In normalised units. Similarity: a, b, c, d of X = a u - b v + c, Y = b u + a v + d.
    // Projective: h0..h7 in coefficientsX_. Polynomials: one coefficient per monomial of each
    // side, by degree (1, u, v, u², u v, v², ...). Spline: the centres' weights, then the
    // affine part (1, u, v).
    std::vector<double> coefficientsX_;
    std::vector<double> coefficientsY_;
    std::vector<double> centresU_; // the spline's centres, normalised
    std::vector<double> centresV_;
};

// Fits `kind` to the positions (pixel row counted down), all of them. Raises DigitizerError
// when they are fewer than the kind needs or do not determine it (all in one place, on a line).
FittedTransform FitPositions(TransformKind kind, const std::vector<double> &pixelX,
                             const std::vector<double> &pixelY, const std::vector<double> &mapX,
                             const std::vector<double> &mapY);
