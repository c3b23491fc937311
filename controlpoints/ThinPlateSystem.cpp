/*
 * Assembles the bordered thin plate matrix from the centres, inverts it once when the centres
 * allow, and keeps the inverse so that Solve and LeaveOneOutErrors are each one matrix-vector
 * product; call them only when Determined() is true.
 */
#include "controlpoints/ThinPlateSystem.h"

ThinPlateSystem::ThinPlateSystem(const Eigen::VectorXd &u, const Eigen::VectorXd &v)
    : count_(static_cast<int>(u.size()))
{
    const int size = count_ + 3;
    Eigen::MatrixXd system = Eigen::MatrixXd::Zero(size, size);
    for (int i = 0; i < count_; ++i) {
        for (int j = i + 1; j < count_; ++j)
            system(i, j) = system(j, i) = ThinPlateBasis(u[i] - u[j], v[i] - v[j]);
        system(i, count_) = system(count_, i) = 1;
        system(i, count_ + 1) = system(count_ + 1, i) = u[i];
        system(i, count_ + 2) = system(count_ + 2, i) = v[i];
    }
    // The affine part needs three centres not on one line; the kernel is then invertible on
    // the rest for distinct centres.
    Eigen::MatrixXd affine(count_, 3);
    affine << Eigen::VectorXd::Ones(count_), u, v;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> affineRank(affine);
    affineRank.setThreshold(1e-10);
    if (count_ < 3 || affineRank.rank() < 3)
        return;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(system);
    // Written negated so that a NaN rcond also counts as singular.
    if (!(lu.rcond() > 1e-14))
        return; // two centres in one place
    inverse_ = lu.inverse();
    determined_ = inverse_.allFinite();
}

Eigen::VectorXd ThinPlateSystem::Solve(const Eigen::VectorXd &values) const
{
    // The right-hand side ends in three zeros, so only the first n columns matter: with 4 centres,
    // a 7×4 block gives the 7 entries.
    return inverse_.leftCols(count_) * values;
}

Eigen::VectorXd ThinPlateSystem::LeaveOneOutErrors(const Eigen::VectorXd &values) const
{
    const Eigen::VectorXd weights = inverse_.topLeftCorner(count_, count_) * values;
    return weights.cwiseQuotient(inverse_.diagonal().head(count_));
}
