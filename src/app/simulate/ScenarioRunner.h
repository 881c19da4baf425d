#pragma once
// Runs one scenario: the real Orchestrator, overlay and companion models, router, vision client,
// backend client and transcriber on the simulated desktop, over an in-memory network and a
// virtual clock, driven by the scenario's events. The report goes to `out` line by line.

#include <ostream>

#include "app/simulate/Scenario.h"

namespace nuvrel {

void runScenario(const Scenario& scenario, std::ostream& out);

}  // namespace nuvrel
