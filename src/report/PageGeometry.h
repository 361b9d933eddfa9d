#pragma once
// The report's page: A4 upright, in millimetres, and how many text lines its body holds. The
// pagination counts in these lines and the painter draws in them, so the two agree.
namespace kelvara::report {

inline constexpr double kPageWidthMm = 210, kPageHeightMm = 297;
inline constexpr double kMarginMm = 15;
inline constexpr double kHeaderMm = 10, kFooterMm = 8;   // title line at the top, page number at the foot
inline constexpr double kLineMm = 4.2;
inline constexpr double kBodyTopMm = kMarginMm + kHeaderMm;
inline constexpr double kBodyWidthMm = kPageWidthMm - 2 * kMarginMm;
inline constexpr int kPageLines = static_cast<int>((kPageHeightMm - 2 * kMarginMm - kHeaderMm - kFooterMm) / kLineMm);

}  // namespace kelvara::report
