// The simulator's changes over the day (--day-shape), seen as RMS values of one period.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/Options.h"
#include "sim/Signals.h"

namespace {

// RMS of phase a's voltage and current over the period that starts at time t.
std::pair<double, double> Rms(const sim::ThreePhaseSource& source, double t)
{
    constexpr int kSamples = 400;
    double u = 0, i = 0;
    for (int k = 0; k < kSamples; ++k) {
        const double theta = 2 * M_PI * k / kSamples;
        const sim::PhaseValues v = source.ValuesAtPhase(theta, t);
        u += v.u[0] * v.u[0];
        i += v.i[0] * v.i[0];
    }
    return {std::sqrt(u / kSamples), std::sqrt(i / kSamples)};
}

} // namespace

TEST(DayShape, VoltageFollowsTheDayTheLoadSwitchesAndSagsComeAndGo)
{
    sim::SourceConfig flat;
    flat.drift = false;
    const auto [u0, i0] = Rms(sim::ThreePhaseSource(flat), 0);

    sim::SourceConfig day = flat;
    day.dayShape = true;
    day.dayStart = 0; // midnight
    const sim::ThreePhaseSource source(day);
    const struct {
        const char* when;
        double t;          // seconds after midnight
        double voltage;    // x the nominal RMS voltage
        double current;    // x the nominal RMS current
    } cases[] = {
        {"04:10:10, near the day's low, load on", 4 * 3600 + 610, 0.97, 1.0},
        {"16:00:10, the day's high", 16 * 3600 + 10, 1.03, 1.0},
        {"04:10:01, in a sag", 4 * 3600 + 601, 0.97 * 0.7, 1.0},
        {"04:00:10, load off", 4 * 3600 + 10, 0.97, 0.4},
    };
    for (const auto& c : cases) {
        const auto [u, i] = Rms(source, c.t);
        EXPECT_NEAR(u / u0, c.voltage, 0.002) << c.when;
        EXPECT_NEAR(i / i0, c.current, 0.002) << c.when;
    }

    // A faster day: 60 s of it pass per second.
    day.dayTimeScale = 60;
    const auto [u, i] = Rms(sim::ThreePhaseSource(day), (16 * 3600 + 10) / 60.0);
    EXPECT_NEAR(u / u0, 1.03, 0.002);

    // Off by default; the options turn it on.
    sim::SimOptions o;
    std::string error;
    EXPECT_FALSE(o.instrument.source.dayShape);
    ASSERT_TRUE(sim::ParseOptions({"--day-time-scale", "60"}, o, error)) << error;
    EXPECT_TRUE(o.instrument.source.dayShape);
    EXPECT_EQ(o.instrument.source.dayTimeScale, 60);
    EXPECT_FALSE(sim::ParseOptions({"--day-time-scale", "0"}, o, error));
}
