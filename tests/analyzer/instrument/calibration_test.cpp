/*
 * Checks the calibration window TForm2 through InstrumentFixture. Each button click should produce
 * exactly one function-16 register write to the simulated instrument, whose data bytes carry the
 * button's reference value or code. OnlyWrite reduces the recorded requests to the register and
 * payload of that single write, or to register 0 with no bytes when there was not exactly one
 * write, so an extra or a missing request fails the comparison. Further tests cover edits with bad
 * text, the unlock value supplied through the fixture, a closed port, reading back the phase
 * correction, restoring defaults, and showing the hidden window.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/analyzer/instrument/InstrumentFixture.h"

using instrument_test::BytesOf;
using instrument_test::InstrumentFixture;
using Form = analyzer::instrument::TForm2;

namespace {

// The single register write a click sent: register and data bytes.
std::pair<std::uint16_t, std::vector<std::uint8_t>> OnlyWrite(const InstrumentFixture &f) {
    if (f.sent.size() != 1 || f.sent[0].function() != 16)
        return {0, {}};
    return {f.sent[0].reg(), f.sent[0].payload()};
}

} // namespace

TEST(Calibration, EveryButtonWritesItsRegisterInMemoryOrder) {
    // Floats go as their four bytes in memory order, as BytesOf gives them. Codes go as two bytes,
    // low byte first, so 1 is {1, 0}. Phase values in degrees go as a delay at 50 Hz, d / 360 *
    // 0.02 s, so 0.01 degree is about 5.6e-7 s.
    struct Case {
        toolkit::Button Form::*button;
        std::uint16_t reg;
        std::vector<std::uint8_t> bytes;
        const char *edit; // the edit's text afterwards, when it changes one
    } cases[] = {
        {&Form::Button1, 7100, BytesOf(220.0f), nullptr},
        {&Form::Button13, 7100, BytesOf(220.05f), "220.05"},
        {&Form::Button12, 7100, BytesOf(500.05f), "500.05"},
        {&Form::Button16, 7100, BytesOf(35.005f), "35.005"},
        {&Form::Button31, 7122, {0, 0}, nullptr},
        {&Form::Button32, 7122, {1, 0}, nullptr},
        {&Form::Button2, 7108, BytesOf(1.0f), nullptr},
        {&Form::Button19, 7108, BytesOf(1.0003f), "1.0003"},
        {&Form::Button30, 7108, BytesOf(0.0080005f), "0.0080005"},
        {&Form::Button26, 7108, BytesOf(8.0f), "8"},
        {&Form::Button10, 7116, BytesOf(0.0f), "0"},
        {&Form::Button29, 7116, BytesOf(static_cast<float>(0.01 / 360 * 0.02)), "0.01"},
        {&Form::Button28, 7116, BytesOf(static_cast<float>(-0.01 / 360 * 0.02)), "-0.01"},
        {&Form::Button27, 7120, {0, 0}, nullptr},
        {&Form::Button33, 7124, {1, 0}, nullptr},
        {&Form::Button34, 7124, {2, 0}, nullptr},
        {&Form::Button35, 30005, {0xFF, 0x00}, nullptr},
    };
    for (const auto &c : cases) {
        // A fresh fixture for each case keeps the writes and edit texts of one button from leaking
        // into the next.
        InstrumentFixture f;
        toolkit::Button &button = f.calibration.*c.button;
        button.click();
        const auto [reg, bytes] = OnlyWrite(f);
        EXPECT_EQ(reg, c.reg) << button.name();
        EXPECT_EQ(bytes, c.bytes) << button.name();
        if (c.edit) {
            // Buttons on register 7100 change Edit1, those on 7108 change Edit2, and the rest
            // change Edit3.
            const std::string text = c.reg == 7100   ? f.calibration.Edit1.text()
                                     : c.reg == 7108 ? f.calibration.Edit2.text()
                                                     : f.calibration.Edit3.text();
            EXPECT_EQ(text, c.edit) << button.name();
        }
    }
}

TEST(Calibration, PhaseCorrectionGoesAsADelayAt50Hz) {
    InstrumentFixture f;
    f.calibration.Edit3.setText("90");
    // 90 degrees at 50 Hz is a quarter of 20 ms: 90 / 360 * 0.02 = 0.005 s.
    f.calibration.Button3.click();
    EXPECT_EQ(OnlyWrite(f), std::make_pair(std::uint16_t{7116}, BytesOf(0.005f)));

    // "Calculate" takes the measured phase of I1 away.
    InstrumentFixture g;
    g.state.Sampling_Data.I1_Phase = 1.5f;
    // Calculate puts the negated phase of I1 into Edit3 and sends it the same way: -1.5 / 360 *
    // 0.02 s.
    g.calibration.Button11.click();
    EXPECT_EQ(g.calibration.Edit3.text(), "-1.5");
    EXPECT_EQ(OnlyWrite(g),
              std::make_pair(std::uint16_t{7116}, BytesOf(static_cast<float>(-1.5 / 360 * 0.02))));
}

TEST(Calibration, EmptyReferencesFallBackAndTextThatIsNoNumberSendsNothing) {
    InstrumentFixture f;
    f.calibration.Edit1.setText("");
    // An empty Edit1 falls back to a reference of 1.0 instead of failing.
    f.calibration.Button1.click();
    EXPECT_EQ(OnlyWrite(f), std::make_pair(std::uint16_t{7100}, BytesOf(1.0f)));

    InstrumentFixture g;
    g.calibration.Edit2.setText("1..2");
    // Text that is not a number makes the click throw std::invalid_argument before anything is
    // written.
    EXPECT_THROW(g.calibration.Button2.click(), std::invalid_argument);
    EXPECT_TRUE(g.sent.empty());
}

TEST(Calibration, UnlockSendsTheConfiguredValueOnlyAndNeverShowsIt) {
    InstrumentFixture f;
    // With no unlock value configured, the click sends nothing and shows kNoUnlockValue. With a
    // value, it goes to register 7120 as two bytes and no message appears.
    f.calibration.Button4.click();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.messages(), std::vector<std::string>{Form::kNoUnlockValue});

    InstrumentFixture g;
    g.unlockValue = 0x5A;
    g.calibration.Button4.click();
    EXPECT_EQ(OnlyWrite(g),
              std::make_pair(std::uint16_t{7120}, std::vector<std::uint8_t>{0x5A, 0}));
    EXPECT_TRUE(g.dialogs.messages.empty());
}

TEST(Calibration, WithThePortClosed) {
    InstrumentFixture f(instrument_test::QuietInstrument(), false);
    // Commands send nothing and say nothing; the read says the link is not there.
    f.calibration.Button35.click();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.dialogs.messages.empty());
    f.calibration.Button9.click();
    EXPECT_EQ(f.messages(), std::vector<std::string>{Form::kSyncFailed});
    // A reference opens the port first.
    f.calibration.Button13.click();
    EXPECT_TRUE(f.form.Comm1.PortOpen());
    EXPECT_EQ(OnlyWrite(f).first, 7100);
}

TEST(Calibration, ReadBackShowsTheStoredPhaseCorrectionInDegrees) {
    InstrumentFixture f;
    // The write is stored by the simulated instrument. Edit3 is cleared before the read, so the
    // 12.5 shown afterwards must come from the reply, turned back from seconds into degrees.
    f.calibration.Edit3.setText("12.5");
    f.calibration.Button3.click();
    f.run();
    f.calibration.Edit3.setText("");
    f.calibration.Button9.click();
    f.run();
    EXPECT_EQ(f.calibration.Edit3.text(), "12.5");
}

TEST(Calibration, RestoreDefaultsWritesTheSettingsFramesDefaultsAndTheTestButtonsMeasure) {
    InstrumentFixture f;
    f.frame.sEdit9.setText("50");
    // Restore defaults writes the settings block to register 7000 once. The block is built from
    // the frame's defaults rather than the edited 50, so CT is 1 again.
    f.calibration.Button5.click();
    ASSERT_EQ(f.writesTo(7000).size(), 1u);
    EXPECT_EQ(+f.state.Instrument_SetData.CT, 1.0f);
    f.run();
    // The earlier requests are cleared so that the first one recorded belongs to the test button;
    // it is addressed to register 100.
    f.sent.clear();
    f.calibration.Button6.click();
    ASSERT_FALSE(f.sent.empty());
    EXPECT_EQ(f.sent[0].reg(), 100);
}

TEST(Calibration, TheWindowIsCreatedHiddenAndShownByTheHiddenRibbonButton) {
    InstrumentFixture f;
    // Form2 starts hidden with a fixed caption and client size. SpeedButton(5), itself hidden,
    // shows it, and Close returns true and hides it again.
    EXPECT_FALSE(f.form.Form2.visible());
    EXPECT_EQ(f.form.Form2.caption(), "Form2");
    EXPECT_EQ(f.form.Form2.ClientWidth(), 540);
    EXPECT_EQ(f.form.Form2.ClientHeight(), 329);
    EXPECT_FALSE(f.form.SpeedButton(5).visible());
    f.form.SpeedButton(5).click();
    EXPECT_TRUE(f.form.Form2.visible());
    EXPECT_TRUE(f.form.Form2.Close());
    EXPECT_FALSE(f.form.Form2.visible());
}
