#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "display/DisplayControl.h"
#include "canvas/RecordingCanvas.h"
#include "protocol/SamplingData.h"

// A measurement and display settings for the view tests: every colour distinct, so
// that a text's or line's colour tells which part drew it.
namespace views_test {

using canvas::Color;

constexpr Color BackColor = 0x301010; // not black: black is the harmonic tick
constexpr Color Scale = 0xC0C0C0;
constexpr Color U1Color = 0x00FFFF;
constexpr Color U2Color = 0x00FF00;
constexpr Color U3Color = 0x0000FF;
constexpr Color I1Color = 0xFFFF00;
constexpr Color I2Color = 0xFF00FF;
constexpr Color I3Color = 0xFF8000;
constexpr Color Totals = 0xFFFFFF;

inline display::DisplayControlType Settings()
{
    display::DisplayControlType d;
    d.BackgroundColor = BackColor;
    d.ScaleColor = Scale;
    d.CH1_VoltageColor = U1Color;
    d.CH2_VoltageColor = U2Color;
    d.CH3_VoltageColor = U3Color;
    d.CH1_CurrentColor = I1Color;
    d.CH2_CurrentColor = I2Color;
    d.CH3_CurrentColor = I3Color;
    d.ZonghecanshuColor = Totals;
    d.PenWidth = 1;
    return d;
}

// Fills 512 samples with `periods` periods of a sine of the given amplitude plus an
// offset, in raw units.
inline void Sine(std::int16_t* samples, double amplitude, double periods, double phaseDeg = 0,
                 double offset = 0)
{
    for (int k = 0; k < protocol::kSamplesPerSignal; ++k) {
        const double angle = 2 * std::numbers::pi * periods * k / protocol::kSamplesPerSignal +
                             phaseDeg * std::numbers::pi / 180;
        samples[k] = static_cast<std::int16_t>(std::lround(offset + amplitude * std::sin(angle)));
    }
}

// A balanced 3P4W measurement at 50 Hz: 230 V and 5 A per phase, samples of two periods
// (512 samples, 256 per period) with gain 0.01 V and 0.001 A per raw unit.
inline protocol::SamplingDataType Measurement()
{
    protocol::SamplingDataType m{};
    m.U1_rms = 230.1234f;
    m.U2_rms = 229.5f;
    m.U3_rms = 231.0f;
    m.I1_rms = 5.01234f;
    m.I2_rms = 4.9f;
    m.I3_rms = 5.1f;
    m.U1_peak = 325.0f;
    m.U2_peak = 300.0f;
    m.U3_peak = 310.0f;
    m.I1_peak = 7.07f;
    m.I2_peak = 0.4f;
    m.I3_peak = 0.75f;
    m.U1_Phase = 0.0f;
    m.U2_Phase = 90.0f;
    m.U3_Phase = -120.0f;
    m.I1_Phase = -30.0f;
    m.I2_Phase = 90.0f;
    m.I3_Phase = 180.0f;
    m.CH1_ActivePower = 1050.0f;
    m.CH2_ActivePower = 980.0f;
    m.CH3_ActivePower = 1100.0f;
    m.CH1_PF = 0.866f;
    m.CH2_PF = 0.866f;
    m.CH3_PF = 0.866f;
    m.U1_thdF = 0.0523f;
    m.I1_thdF = 0.1f;
    m.U2_thdF = 0.0523f;
    m.I2_thdF = 0.1f;
    m.U3_thdF = 0.0523f;
    m.I3_thdF = 0.1f;
    m.U1_CrestFactor = 1.414f;
    m.I1_CrestFactor = 1.5f;
    m.U2_CrestFactor = 1.414f;
    m.I2_CrestFactor = 1.5f;
    m.U3_CrestFactor = 1.414f;
    m.I3_CrestFactor = 1.5f;
    m.ActivePower = 3150.0f;
    m.ApparentPower = 3450.0f;
    m.ReactivePower = -1500.0f;
    m.Total_PF = 0.8666f;
    m.Uab = 398.456f;
    m.Uac = 400.5f;
    m.Ubc = 399.0f;
    m.Time_Stamp = 12.5f;
    m.KWH = 12.5f;
    m.Average_Power = 3100.0f;
    m.dTime = 3600;
    m.U1_Range = 2;
    m.U2_Range = 3;
    m.U3_Range = 4;
    m.I1_Range = 0;
    m.I2_Range = 1;
    m.I3_Range = 5;
    m.Wiring = 2;
    m.U1_Frequency = 50.0f;
    m.SamplingNumber = 512;
    m.N = 256;
    m.U1Gene = m.U2Gene = m.U3Gene = 0.01f;
    m.I1Gene = m.I2Gene = m.I3Gene = 0.001f;
    Sine(m.u1_Sampling, 20000, 2);
    Sine(m.u2_Sampling, 20000, 2, -120);
    Sine(m.u3_Sampling, 20000, 2, 120);
    Sine(m.i1_Sampling, 100, 2, -30);
    Sine(m.i2_Sampling, 7000, 2, -150);
    Sine(m.i3_Sampling, 7000, 2, 90);
    return m;
}

// Strings of the texts drawn in a font colour.
inline std::vector<std::string> TextsIn(const canvas::RecordingCanvas& canvas, Color color)
{
    std::vector<std::string> found;
    for (const canvas::DrawOp* op : canvas.texts())
        if (op->font.color == color)
            found.push_back(op->text);
    return found;
}

// The one text op at (x, y), or nullptr when there is none or more than one.
inline const canvas::DrawOp* TextAt(const canvas::RecordingCanvas& canvas, int x, int y)
{
    const auto found = canvas.textsAt(x, y);
    return found.size() == 1 ? found.front() : nullptr;
}

inline std::string TextStringAt(const canvas::RecordingCanvas& canvas, int x, int y)
{
    const canvas::DrawOp* op = TextAt(canvas, x, y);
    return op ? op->text : "<none>";
}

} // namespace views_test
