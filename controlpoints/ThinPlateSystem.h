#pragma once
// The linear system of a thin plate spline through n centres (normalised co-ordinates):
//   [K P; Pᵀ 0] [w; a] = [values; 0],  K_ij = φ(|p_i - p_j|),  P_i = (1, u_i, v_i),
// with φ(r) = r² log r². Its inverse is kept: it gives the fit for any values, and its diagonal
// gives every point's leave-one-out error at once (Rippa's formula: the error at point i of the
// spline through the others is w_i / (A⁻¹)_ii), where n refits would cost n solves.

#include <Eigen/Dense>

#include <cmath>

inline double ThinPlateBasis(double du, double dv)
{
    const double squared = du * du + dv * dv;
    return squared > 0 ? squared * std::log(squared) : 0;
}

class ThinPlateSystem {
public:
    ThinPlateSystem(const Eigen::VectorXd &u, const Eigen::VectorXd &v);

    // False when the centres do not determine a spline (fewer than three, or on one line).
    bool Determined() const { return determined_; }
    // The weights of the centres, then the affine part (1, u, v), for `values` at the centres.
    Eigen::VectorXd Solve(const Eigen::VectorXd &values) const;
    // values_i minus the spline through the other centres at centre i, for each i.
    Eigen::VectorXd LeaveOneOutErrors(const Eigen::VectorXd &values) const;

private:
    int count_ = 0;
    bool determined_ = false;
    Eigen::MatrixXd inverse_;
};
