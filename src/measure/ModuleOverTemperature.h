#pragma once
// The module over temperature, from a campaign's steps: R, S and K against each step's mean
// temperature Tm as weighted lines through 25 C, and ZT at each step's Tm. Written as module.csv
// in long format: quantity,value,u,unit,model (u the standard uncertainty, k = 1). Pure.
#include <string>
#include <vector>

#include "measure/RunAnalysis.h"

namespace kelvara::measure {

inline constexpr double kReferenceC = 25.0;

struct ModuleQuantity {
    std::string quantity;
    Figure value, u;
    std::string unit, model;
};

// R(Tm) = R_25C*(1 + R_tc*(Tm - 25 C)), S(Tm) = S_25C + S_tc*(Tm - 25 C), K likewise; each fitted
// with weights 1/u^2 of the steps' figures (equal weights when a step has no u), its covariance
// scaled by the scatter about the line when there is more than one degree of freedom. A line
// needs two steps with that figure at distinct Tm; otherwise its quantities are absent with the
// reason. Then one ZT row per step that has one.
std::vector<ModuleQuantity> ModuleOverTemperature(const std::vector<RunResults>& steps);

std::string ModuleCsvHeader();                             // quantity,value,u,unit,model
std::string ModuleCsvText(const std::vector<ModuleQuantity>& rows);  // header and rows, "\n" ends
// Why a quantity is absent goes to the model field, so the file says it.

}  // namespace kelvara::measure
