#pragma once
#include <array>

namespace sim {

// The load the simulated instrument measures: a three-phase source with a
// slightly unbalanced, slowly drifting, harmonic-rich load.
struct SourceConfig {
    double frequency = 50.0;     // Hz, fundamental
    double voltage = 230.0;      // V RMS of each phase voltage (all harmonics included)
    double current = 5.0;        // A RMS of each line current (all harmonics included)
    double phaseShiftDeg = 30.0; // current fundamental lags its voltage by this angle
    bool drift = true;           // slow variation of amplitude and frequency over time
    // Changes over hours, for trend logs: the voltage follows a daily shape (low in the
    // early morning, high in the evening, +-3 %), the load switches off (40 % of its
    // current) for 10 minutes of every 25, and a sag to 70 % of the voltage lasts 2 s of
    // every 5 minutes. Off by default.
    bool dayShape = false;
    // How many seconds of that day pass per second (1: real time; 60: a day in 24 min).
    double dayTimeScale = 1.0;
    // Seconds since local midnight when the simulator starts (where the day shape begins).
    double dayStart = 0.0;
};

struct PhaseValues {
    std::array<double, 3> u{}; // phase voltages a, b, c (V)
    std::array<double, 3> i{}; // line currents a, b, c (A)
};

class ThreePhaseSource {
public:
    explicit ThreePhaseSource(const SourceConfig& config);

    const SourceConfig& Config() const { return config_; }

    // Frequency at time t (s).
    double FrequencyAt(double t) const;

    // Phase of the fundamental of phase a at time t, in radians (integral of 2 pi f).
    double PhaseAt(double t) const;

    // Instantaneous values at time t.
    PhaseValues ValuesAt(double t) const;

    // Instantaneous values when the fundamental of phase a stands at angle theta
    // (radians) and the slow drift is taken at time t.
    PhaseValues ValuesAtPhase(double theta, double t) const;

private:
    SourceConfig config_;
};

} // namespace sim
