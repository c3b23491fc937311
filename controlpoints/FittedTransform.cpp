/*
 * Fits one kind of transformation from pixel positions to map positions and evaluates it.
 * FitPositions, a friend of FittedTransform, moves both sides to their centroid and divides by
 * their spread, turns rows upright, and solves in those units: by rank-checked QR least squares
 * for the similarity, projective and polynomial kinds, or through ThinPlateSystem for the spline.
 * It stores the kind, both normalisations and the coefficients. Apply, LocalScale and
 * ParameterJacobian read only that stored state, so they expect a FittedTransform that
 * FitPositions has filled.
 */
#include "controlpoints/FittedTransform.h"

#include "controlpoints/ThinPlateSystem.h"
#include "errors/Errors.h"

#include <Eigen/Dense>

#include <cmath>
#include <string>

namespace {

// Centroid, then the root mean square distance from it. For (0,0) and (2,0) the centre is (1,0)
// and the spread is sqrt((1 + 1) / 2) = 1. Sums are taken in long double. Empty input divides by
// zero and gives NaN, which FitPositions rejects.
Normalisation NormalisationOf(const std::vector<double> &x, const std::vector<double> &y)
{
    const auto count = static_cast<double>(x.size());
    Normalisation result;
    long double sumX = 0, sumY = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    result.CentreX = static_cast<double>(sumX / count);
    result.CentreY = static_cast<double>(sumY / count);
    long double sumSquares = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double dx = x[i] - result.CentreX, dy = y[i] - result.CentreY;
        sumSquares += dx * dx + dy * dy;
    }
    result.Spread = static_cast<double>(std::sqrt(sumSquares / count));
    return result;
}

// Degree 0 for the non-polynomial kinds; only the polynomial branches use the result.
int PolynomialDegree(TransformKind kind)
{
    switch (kind) {
    case TransformKind::Affine: return 1;
    case TransformKind::Polynomial2: return 2;
    case TransformKind::Polynomial3: return 3;
    default: return 0;
    }
}

// 1, u, v, u², u v, v², u³, u² v, u v², v³: every monomial up to `degree`.
void Monomials(int degree, double u, double v, double *out)
{
    // Degree must be at most 3, because the power tables stop at the cube, and `out` needs
    // MonomialCount(degree) slots.
    int k = 0;
    double uPowers[4] = {1, u, u * u, u * u * u};
    double vPowers[4] = {1, v, v * v, v * v * v};
    // By total degree, then rising power of v. For degree 2: 1, u, v, u², u v, v².
    for (int total = 0; total <= degree; ++total)
        for (int j = 0; j <= total; ++j)
            out[k++] = uPowers[total - j] * vPowers[j];
}

int MonomialCount(int degree)
{
    // Triangular number: degree 1 gives 3 and degree 3 gives 10, the size of the `row` buffers.
    return (degree + 1) * (degree + 2) / 2;
}

// "an affine", "a projective"; capitalised to begin a message.
std::string WithArticle(const std::string &name, bool capital = false)
{
    // Only a leading 'a' takes "an", so "affine" becomes "an affine" and "projective" becomes "a
    // projective".
    std::string article = name.front() == 'a' ? "an " : "a ";
    if (capital)
        article.front() = 'A';
    return article + name;
}

// [[noreturn]] lets callers inside a switch case use it without a break or return after it.
[[noreturn]] void RaiseUndetermined(TransformKind kind)
{
    throw DigitizerError("The switched-on control points do not determine " +
                         WithArticle(TransformKindName(kind)) +
                         " transformation: they lie too close to one place or one line");
}

// Solves the least-squares system, refusing one whose columns the points do not separate.
Eigen::MatrixXd SolveLeastSquares(TransformKind kind, const Eigen::MatrixXd &design,
                                  const Eigen::MatrixXd &values)
{
    // A rank-revealing QR is used so that a degenerate layout raises an error instead of yielding
    // a minimum-norm solution.
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    // A pivot below 1e-10 of the largest counts as zero. Normalised columns keep this relative
    // test meaningful at any sheet size.
    qr.setThreshold(1e-10);
    if (qr.rank() < design.cols())
        RaiseUndetermined(kind);
    return qr.solve(values);
}

} // namespace

FittedTransform FitPositions(TransformKind kind, const std::vector<double> &pixelX,
                             const std::vector<double> &pixelY, const std::vector<double> &mapX,
                             const std::vector<double> &mapY)
{
    // All four vectors are taken to have this length.
    const auto count = static_cast<int>(pixelX.size());
    // For example, a projective kind with 3 points gives "A projective transformation needs at
    // least 4 control points; 3 are switched on".
    if (count < MinimumPoints(kind))
        throw DigitizerError(WithArticle(TransformKindName(kind), true) + " transformation needs at least " +
                             std::to_string(MinimumPoints(kind)) + " control points; " +
                             std::to_string(count) + (count == 1 ? " is" : " are") +
                             " switched on");
    FittedTransform fit;
    fit.kind_ = kind;
    fit.pixel_ = NormalisationOf(pixelX, pixelY);
    fit.map_ = NormalisationOf(mapX, mapY);
    // Written as !(x > 0) so that NaN fails too. A spread of zero means every point is in one
    // place.
    if (!(fit.pixel_.Spread > 0) || !(fit.map_.Spread > 0) || !std::isfinite(fit.pixel_.Spread) ||
        !std::isfinite(fit.map_.Spread))
        RaiseUndetermined(kind);

    Eigen::VectorXd u(count), v(count), mu(count), mv(count);
    for (int i = 0; i < count; ++i) {
        u[i] = (pixelX[i] - fit.pixel_.CentreX) / fit.pixel_.Spread;
        // Pixel rows count down, so v is negated to count up, as in Apply and ParameterJacobian.
        v[i] = (fit.pixel_.CentreY - pixelY[i]) / fit.pixel_.Spread; // upright
        mu[i] = (mapX[i] - fit.map_.CentreX) / fit.map_.Spread;
        mv[i] = (mapY[i] - fit.map_.CentreY) / fit.map_.Spread;
    }

    switch (kind) {
    case TransformKind::Similarity: {
        // Four unknowns a, b, c, d with an X row and a Y row per point. X and Y share the
        // parameters, so the values form one interleaved column.
        Eigen::MatrixXd design = Eigen::MatrixXd::Zero(2 * count, 4);
        Eigen::MatrixXd values(2 * count, 1);
        for (int i = 0; i < count; ++i) {
            design.row(2 * i) << u[i], -v[i], 1, 0;
            design.row(2 * i + 1) << v[i], u[i], 0, 1;
            values(2 * i, 0) = mu[i];
            values(2 * i + 1, 0) = mv[i];
        }
        const Eigen::MatrixXd solution = SolveLeastSquares(kind, design, values);
        // Only coefficientsX_ is filled, so ParameterJacobian counts 4 parameters.
        fit.coefficientsX_.assign(solution.data(), solution.data() + 4);
        break;
    }
    case TransformKind::Projective: {
        // The linear form first (X w = h0 u + h1 v + h2 with w = h6 u + h7 v + 1), then a few
        // Gauss-Newton steps so that the distances on the map, not the linear form's, are least.
        Eigen::MatrixXd design = Eigen::MatrixXd::Zero(2 * count, 8);
        Eigen::MatrixXd values(2 * count, 1);
        for (int i = 0; i < count; ++i) {
            // The linearised equations mu·w = h0 u + h1 v + h2 and mv·w = h3 u + h4 v + h5, with w
            // = h6 u + h7 v + 1, have their h6 and h7 terms moved to the left.
            design.row(2 * i) << u[i], v[i], 1, 0, 0, 0, -u[i] * mu[i], -v[i] * mu[i];
            design.row(2 * i + 1) << 0, 0, 0, u[i], v[i], 1, -u[i] * mv[i], -v[i] * mv[i];
            values(2 * i, 0) = mu[i];
            values(2 * i + 1, 0) = mv[i];
        }
        Eigen::VectorXd h = SolveLeastSquares(kind, design, values).col(0);
        // At most 4 refinement steps. With exactly 4 points the 8 unknowns are matched exactly, so
        // there is no misfit to reduce.
        for (int step = 0; step < 4 && count > 4; ++step) {
            Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(2 * count, 8);
            Eigen::VectorXd misfit(2 * count);
            for (int i = 0; i < count; ++i) {
                const double w = h[6] * u[i] + h[7] * v[i] + 1;
                const double x = (h[0] * u[i] + h[1] * v[i] + h[2]) / w;
                const double y = (h[3] * u[i] + h[4] * v[i] + h[5]) / w;
                // Derivatives of x = (h0 u + h1 v + h2) / w: 1/w times u, v, 1 for the numerator,
                // and −u x / w, −v x / w for h6 and h7.
                jacobian.row(2 * i) << u[i] / w, v[i] / w, 1 / w, 0, 0, 0, -u[i] * x / w,
                    -v[i] * x / w;
                jacobian.row(2 * i + 1) << 0, 0, 0, u[i] / w, v[i] / w, 1 / w, -u[i] * y / w,
                    -v[i] * y / w;
                misfit[2 * i] = mu[i] - x;
                misfit[2 * i + 1] = mv[i] - y;
            }
            const Eigen::VectorXd change = jacobian.colPivHouseholderQr().solve(misfit);
            // A non-finite step, for example from w near zero, stops the refinement and keeps the
            // last h.
            if (!change.allFinite())
                break;
            h += change;
            if (change.norm() < 1e-15)
                break;
        }
        fit.coefficientsX_.assign(h.data(), h.data() + 8);
        break;
    }
    case TransformKind::Affine:
    case TransformKind::Polynomial2:
    case TransformKind::Polynomial3: {
        const int degree = PolynomialDegree(kind);
        const int terms = MonomialCount(degree);
        // One design matrix with two value columns, so a single QR serves both X and Y.
        Eigen::MatrixXd design(count, terms);
        Eigen::MatrixXd values(count, 2);
        double row[10];
        for (int i = 0; i < count; ++i) {
            Monomials(degree, u[i], v[i], row);
            for (int k = 0; k < terms; ++k)
                design(i, k) = row[k];
            values(i, 0) = mu[i];
            values(i, 1) = mv[i];
        }
        const Eigen::MatrixXd solution = SolveLeastSquares(kind, design, values);
        // Each side gets `terms` coefficients, which Apply and ParameterJacobian rely on.
        fit.coefficientsX_.assign(solution.col(0).data(), solution.col(0).data() + terms);
        fit.coefficientsY_.assign(solution.col(1).data(), solution.col(1).data() + terms);
        break;
    }
    case TransformKind::ThinPlateSpline: {
        // Apply reads the result as one weight per centre followed by three affine terms (1, u,
        // v).
        ThinPlateSystem system(u, v);
        if (!system.Determined())
            RaiseUndetermined(kind);
        const Eigen::VectorXd weightsX = system.Solve(mu);
        const Eigen::VectorXd weightsY = system.Solve(mv);
        fit.coefficientsX_.assign(weightsX.data(), weightsX.data() + weightsX.size());
        fit.coefficientsY_.assign(weightsY.data(), weightsY.data() + weightsY.size());
        // Centres are kept normalised because Apply evaluates the basis in normalised units.
        fit.centresU_.assign(u.data(), u.data() + count);
        fit.centresV_.assign(v.data(), v.data() + count);
        break;
    }
    }
    return fit;
}

MapPosition FittedTransform::Apply(double pixelX, double pixelY) const
{
    // The same normalisation and upright rows as in the fit, so the coefficients apply unchanged.
    const double u = (pixelX - pixel_.CentreX) / pixel_.Spread;
    const double v = (pixel_.CentreY - pixelY) / pixel_.Spread; // upright, as in the fit
    double x = 0, y = 0;
    switch (kind_) {
    case TransformKind::Similarity: {
        const auto &c = coefficientsX_;
        x = c[0] * u - c[1] * v + c[2];
        y = c[1] * u + c[0] * v + c[3];
        break;
    }
    case TransformKind::Projective: {
        const auto &h = coefficientsX_;
        const double w = h[6] * u + h[7] * v + 1;
        x = (h[0] * u + h[1] * v + h[2]) / w;
        y = (h[3] * u + h[4] * v + h[5]) / w;
        break;
    }
    case TransformKind::Affine:
    case TransformKind::Polynomial2:
    case TransformKind::Polynomial3: {
        const int degree = PolynomialDegree(kind_);
        double row[10];
        Monomials(degree, u, v, row);
        for (std::size_t k = 0; k < coefficientsX_.size(); ++k) {
            x += coefficientsX_[k] * row[k];
            y += coefficientsY_[k] * row[k];
        }
        break;
    }
    case TransformKind::ThinPlateSpline: {
        const std::size_t count = centresU_.size();
        for (std::size_t i = 0; i < count; ++i) {
            const double basis = ThinPlateBasis(u - centresU_[i], v - centresV_[i]);
            x += coefficientsX_[i] * basis;
            y += coefficientsY_[i] * basis;
        }
        // The affine part sits after the `count` centre weights.
        x += coefficientsX_[count] + coefficientsX_[count + 1] * u + coefficientsX_[count + 2] * v;
        y += coefficientsY_[count] + coefficientsY_[count + 1] * u + coefficientsY_[count + 2] * v;
        break;
    }
    }
    // Undoes the map normalisation.
    return {map_.CentreX + x * map_.Spread, map_.CentreY + y * map_.Spread};
}

double FittedTransform::LocalScale(double pixelX, double pixelY) const
{
    // Central differences over ±1 pixel. The absolute determinant ignores the flip between row
    // direction and map Y. For a similarity of s map units per pixel the determinant is s², so the
    // result is s.
    const MapPosition left = Apply(pixelX - 1, pixelY), right = Apply(pixelX + 1, pixelY);
    const MapPosition up = Apply(pixelX, pixelY - 1), down = Apply(pixelX, pixelY + 1);
    const double dXdx = (right.X - left.X) / 2, dYdx = (right.Y - left.Y) / 2;
    const double dXdy = (down.X - up.X) / 2, dYdy = (down.Y - up.Y) / 2;
    return std::sqrt(std::abs(dXdx * dYdy - dXdy * dYdx));
}

Eigen::MatrixXd FittedTransform::ParameterJacobian(const std::vector<double> &pixelX,
                                                   const std::vector<double> &pixelY) const
{
    const auto count = static_cast<int>(pixelX.size());
    // Similarity 4, projective 8 (coefficientsY_ is empty for both), polynomials 2 × terms.
    const auto parameters = static_cast<int>(coefficientsX_.size() + coefficientsY_.size());
    // The spline is checked before any rows are built, and the empty matrix stands for "no
    // parameter Jacobian".
    if (kind_ == TransformKind::ThinPlateSpline)
        return {};
    Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(2 * count, parameters);
    for (int i = 0; i < count; ++i) {
        const double u = (pixelX[i] - pixel_.CentreX) / pixel_.Spread;
        const double v = (pixel_.CentreY - pixelY[i]) / pixel_.Spread;
        switch (kind_) {
        case TransformKind::Similarity:
            jacobian.row(2 * i) << u, -v, 1, 0;
            jacobian.row(2 * i + 1) << v, u, 0, 1;
            break;
        case TransformKind::Projective: {
            const auto &h = coefficientsX_;
            const double w = h[6] * u + h[7] * v + 1;
            const double x = (h[0] * u + h[1] * v + h[2]) / w;
            const double y = (h[3] * u + h[4] * v + h[5]) / w;
            jacobian.row(2 * i) << u / w, v / w, 1 / w, 0, 0, 0, -u * x / w, -v * x / w;
            jacobian.row(2 * i + 1) << 0, 0, 0, u / w, v / w, 1 / w, -u * y / w, -v * y / w;
            break;
        }
        default: {
            // The X coefficients fill the first half of the columns and the Y coefficients the
            // second half. Each row touches only its own side's block.
            const int terms = parameters / 2;
            double row[10];
            Monomials(PolynomialDegree(kind_), u, v, row);
            for (int k = 0; k < terms; ++k) {
                jacobian(2 * i, k) = row[k];
                jacobian(2 * i + 1, terms + k) = row[k];
            }
            break;
        }
        }
    }
    return jacobian;
}
