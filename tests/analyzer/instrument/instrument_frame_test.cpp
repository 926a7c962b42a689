/*
 * Checks the instrument settings frame TFrame_Instrument_Options against the simulated instrument
 * of InstrumentFixture. The tests cover what each port opening reads and shows, how Save builds,
 * checks and sends the settings block, how the key filter and the field checks refuse values, and
 * how read-back rebuilds the current range lists. They also cover the slave scan and the address
 * change, which try both line rates. Messages and captions are compared as "D" plus an index,
 * because the fixture fills each dString entry with that text, so "D5" is entry 5. Requests are
 * checked through the fixture's sent record, and run advances the virtual clock so that replies
 * arrive and are dispatched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/Frames.h"
#include "tests/analyzer/instrument/InstrumentFixture.h"

using instrument_test::InstrumentFixture;
using instrument_test::QuietInstrument;
using Frame = analyzer::instrument::TFrame_Instrument_Options;

namespace {

// Feeds each key through the edit's OnKeyPress as a keyboard would. The filter refuses a key by
// setting it to 0, and only a key left nonzero is appended as user input. Keys are narrowed to
// char, so only ASCII keys give the expected text.
void Type(toolkit::Edit &edit, const std::u32string &keys) {
    for (char32_t k : keys) {
        char32_t key = k;
        edit.OnKeyPress(key);
        if (key != 0)
            edit.userSetText(edit.text() + static_cast<char>(key));
    }
}

} // namespace

// The fixture's opening read has already run, so the frame holds the simulated instrument's
// settings and both the caption and the status bar show entry 5.
TEST(InstrumentFrame, EveryOpeningShowsTheInstrumentsSettings) {
    InstrumentFixture f;
    EXPECT_EQ(f.frame.sEdit9.text(), "1");
    EXPECT_EQ(f.frame.sEdit2.text(), "255");
    EXPECT_EQ(f.frame.sComboBox7.text(), "3P4W");
    EXPECT_EQ(f.frame.sLabel42.caption(), "D5");
    EXPECT_EQ(f.form.sStatusBar1.panelText(0), "D5");
    // The simulated instrument's largest range is 20 A.
    EXPECT_EQ(f.frame.sComboBox5.items().back(), "20.0A");
    // The main form's range list starts at 0.1A and, after the read, sits on item 3.
    EXPECT_EQ(f.form.sComboBox4.items().front(), "0.1A");
    EXPECT_EQ(f.form.sComboBox4.itemIndex(), 3);
}

TEST(InstrumentFrame, SavingWritesTheCheckedBlockAndTheInstrumentAcknowledgesIt) {
    InstrumentFixture f;
    // A phase shift of 30 degrees is stored as a delay at 50 Hz, 30 / 360 * 0.02 s, and the sEdit9
    // text is stored as the CT ratio. Clicking Save first sets the caption to entry 3 and status
    // panel 0 to entry 4.
    f.frame.sEdit8.setText("30");
    f.frame.sEdit9.setText("100");
    f.frame.sComboBox7.userSelect(1);
    f.frame.sButton2.click();
    EXPECT_EQ(f.frame.sLabel42.caption(), "D3");
    EXPECT_EQ(f.form.sStatusBar1.panelText(0), "D4");
    // A single write to register 7000 carries the 28-byte block exactly as it lies in
    // state.Instrument_SetData.
    ASSERT_EQ(f.writesTo(7000).size(), 1u);
    const auto payload = f.writesTo(7000)[0].payload();
    ASSERT_EQ(payload.size(), 28u);
    EXPECT_EQ(std::memcmp(payload.data(), &f.state.Instrument_SetData, 28), 0);
    EXPECT_EQ(+f.state.Instrument_SetData.External_CT_Delay, static_cast<float>(30.0 / 360 * 0.02));
    EXPECT_EQ(+f.state.Instrument_SetData.CT, 100.0f);
    EXPECT_EQ(f.state.Instrument_SetData.Wiring, 1);

    // Once the acknowledgement arrives, the caption and status panel 3 change to entry 15, and the
    // instrument holds the new CT.
    f.run();
    EXPECT_EQ(f.frame.sLabel42.caption(), "D15");
    EXPECT_EQ(f.form.sStatusBar1.panelText(3), "D15");
    EXPECT_EQ(f.instrument.Settings().CT, 100.0f);
    EXPECT_EQ(f.instrument.Settings().Mode, 20); // never written

    // Read back, the phase shift reads 30 again and saves again as it is.
    f.frame.sButton1.click();
    EXPECT_EQ(f.form.sStatusBar1.panelText(0), "D1");
    f.run();
    EXPECT_EQ(f.frame.sLabel42.caption(), "D5");
    EXPECT_EQ(f.frame.sEdit8.text(), "30");
    EXPECT_EQ(f.frame.sEdit9.text(), "100");
    // Saving the read-back values again raises no message and sends a second block, so the 30
    // converted back from the stored delay passes the checks again.
    f.frame.sButton2.click();
    EXPECT_TRUE(f.dialogs.messages.empty()) << f.messages().front();
    EXPECT_EQ(f.writesTo(7000).size(), 2u);
}

TEST(InstrumentFrame, RequiredFieldsAreReportedInOrderAndNothingIsSent) {
    InstrumentFixture f;
    // A blank text in each required edit gives one message per edit in a fixed order. Nothing is
    // sent, the stored block stays byte for byte as it was, and the caption keeps entry 5.
    for (toolkit::Edit *e : {&f.frame.sEdit8, &f.frame.sEdit9, &f.frame.sEdit11, &f.frame.sEdit3,
                             &f.frame.sEdit2, &f.frame.sEdit1})
        e->setText(" ");
    const auto before = f.state.Instrument_SetData;
    f.frame.sButton2.click();
    EXPECT_EQ(f.messages(), (std::vector<std::string>{"D6", "D7", "D8", "D32", "D9", "D10"}));
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(std::memcmp(&before, &f.state.Instrument_SetData, sizeof before), 0);
    EXPECT_EQ(f.frame.sLabel42.caption(), "D5");
}

TEST(InstrumentFrame, ValuesThatWouldNotFitTheirFieldAreRefused) {
    // Texts the key filter would not let through can still be pasted in.
    struct Case {
        toolkit::Edit Frame::*edit;
        const char *text;
        std::vector<std::string> messages;
    } cases[] = {
        {&Frame::sEdit8, "30.5", {Frame::kPhaseAbove}},
        {&Frame::sEdit8, "-30.5", {Frame::kPhaseBelow}},
        {&Frame::sEdit9, "0", {"D7"}},
        {&Frame::sEdit11, "0", {"D8"}},
        {&Frame::sEdit9, "0.0", {"CT ratio: \"0.0\"  (0.001 ... 10000)"}},
        {&Frame::sEdit11, "-2", {"PT ratio: \"-2\"  (0.001 ... 10000)"}},
        {&Frame::sEdit3, "300", {"Auto: \"300\"  (0 ... 255)"}},
        {&Frame::sEdit2, "70000", {"Crossover: \"70000\"  (0 ... 500)"}},
        {&Frame::sEdit1, "12.5", {"Stop: \"12.5\"  (0 ... 100000000)"}},
        {&Frame::sEdit8, "abc", {"Phase: \"abc\"  (-30 ... 30)"}},
    };
    // Each case uses a fresh fixture and sets the label captions that name fields in the range
    // messages. A message quotes the label without its trailing spaces, followed by the text and
    // the allowed range. Note that a CT or PT of exactly 0 gives the required-field message, while
    // "0.0" for CT gives the range message.
    for (const auto &c : cases) {
        InstrumentFixture f;
        f.frame.sLabel25.setCaption("Phase  ");
        f.frame.sLabel26.setCaption("CT ratio  ");
        f.frame.sLabel30.setCaption("PT ratio  ");
        f.frame.sLabel17.setCaption("Auto");
        f.frame.sLabel5.setCaption("Crossover  ");
        f.frame.sLabel4.setCaption("Stop  ");
        (f.frame.*c.edit).setText(c.text);
        // Get_Set_Data alone already refuses the text, and the Save click that follows sends
        // nothing. Only the first message is compared.
        EXPECT_FALSE(f.frame.Get_Set_Data()) << c.text;
        f.frame.sButton2.click();
        EXPECT_TRUE(f.sent.empty()) << c.text;
        ASSERT_GE(f.messages().size(), 1u) << c.text;
        EXPECT_EQ(f.messages().front(), c.messages.front()) << c.text;
    }
}

TEST(InstrumentFrame, TypingThreeThenOneIntoThePhaseShiftRefusesTheOne) {
    InstrumentFixture f;
    f.frame.sEdit8.setText("");
    // After the 3, a 1 would make 31, which is above the filter's InputMax of 30. The key is
    // refused and the font turns to the rejected colour. InputMax, InputMin and InputType hold the
    // limits of the last edit that was typed in.
    Type(f.frame.sEdit8, U"31");
    EXPECT_EQ(f.frame.sEdit8.text(), "3");
    EXPECT_EQ(f.frame.sEdit8.fontColor(), toolkit::kRejectedTextColor);
    EXPECT_EQ(f.frame.InputMax, 30);
    EXPECT_EQ(f.frame.InputMin, -30);
    // Each edit brings its own limits: the crossover filter takes up to 500.
    f.frame.sEdit2.setText("");
    // 5, 0 and 0 are accepted one by one, and the final 1 would make 5001, which is past 500.
    Type(f.frame.sEdit2, U"5001");
    EXPECT_EQ(f.frame.sEdit2.text(), "500");
    EXPECT_EQ(f.frame.InputType, analyzer::instrument::UnsignedInteger);
}

TEST(InstrumentFrame, ReadBackRebuildsTheCurrentRangeTextsUnlessModeIsZero) {
    InstrumentFixture f;
    auto &d = f.state.Instrument_SetData;
    // With Mode 5, both combo boxes get the eight texts from 0.025A to 5.0A. The amp band selects
    // item 6 in both, and the voltage band selects item 5 in sComboBox3.
    d.Mode = 5;
    d.LockRangeAmpBand = 6;
    d.LockRangeVolBand = 5;
    f.frame.Decode_Set_Data();
    const std::vector<std::string> five = {"0.025A", "0.05A", "0.1A", "0.25A",
                                           "0.5A",   "1.0A",  "2.5A", "5.0A"};
    EXPECT_EQ(f.frame.sComboBox5.items(), five);
    EXPECT_EQ(f.form.sComboBox4.items(), five);
    EXPECT_EQ(f.frame.sComboBox5.itemIndex(), 6);
    EXPECT_EQ(f.form.sComboBox4.itemIndex(), 6);
    EXPECT_EQ(f.form.sComboBox3.itemIndex(), 5);

    // Mode 0 leaves both lists as they were, but the selected index still follows
    // LockRangeAmpBand.
    d.Mode = 0;
    d.LockRangeAmpBand = 1;
    f.frame.Decode_Set_Data();
    EXPECT_EQ(f.frame.sComboBox5.items(), five);
    EXPECT_EQ(f.form.sComboBox4.items(), five);
    EXPECT_EQ(f.frame.sComboBox5.itemIndex(), 1);
}

TEST(InstrumentFrame, DefaultsAndTheManualRangeControls) {
    InstrumentFixture f;
    // Item 1 of sComboBox10 shows the manual range controls. Defaults then resets the edits and
    // lists, hides those controls again, sets the caption to entry 0, and sends nothing.
    f.frame.sComboBox10.userSelect(1);
    EXPECT_TRUE(f.frame.sComboBox3.visible());
    EXPECT_TRUE(f.frame.sLabel23.visible());
    f.frame.sEdit9.setText("7");
    f.frame.sButton3.click();
    EXPECT_EQ(f.frame.sEdit9.text(), "1");
    EXPECT_EQ(f.frame.sComboBox2.text(), "5");
    EXPECT_EQ(f.frame.sComboBox11.itemIndex(), 2);
    EXPECT_EQ(f.frame.sComboBox8.text(), "ON");
    EXPECT_EQ(f.frame.sLabel42.caption(), "D0");
    EXPECT_FALSE(f.frame.sComboBox3.visible());
    EXPECT_FALSE(f.frame.sComboBox5.visible());
    EXPECT_TRUE(f.sent.empty());
}

TEST(InstrumentFrame, TheHiddenResponseSpeedControlsReadAndWriteRegister8002) {
    InstrumentFixture f;
    // sButton4 writes the selected index of the hidden combo box to register 8002 as two bytes.
    // sButton5 reads it back, and after the reply the box is on 2 again even though it was moved
    // to 0.
    f.frame.sComboBox6.setItemIndex(2);
    f.frame.sButton4.click();
    ASSERT_EQ(f.writesTo(8002).size(), 1u);
    EXPECT_EQ(f.writesTo(8002)[0].payload(), (std::vector<std::uint8_t>{2, 0}));
    f.frame.sComboBox6.setItemIndex(0);
    f.frame.sButton5.click();
    f.run();
    EXPECT_EQ(f.frame.sComboBox6.itemIndex(), 2);
}

class SlaveScan : public ::testing::TestWithParam<unsigned> {};

// The port is opened at 115200, yet the scan asks address 0 for register 8000 at 19200 first, and
// asks again at 115200 only when that gets no answer. The caption shows entry 11 or entry 12
// depending on the rate found, and Timer1 stops.
TEST_P(SlaveScan, FindsTheInstrumentAtEitherRate) {
    InstrumentFixture f(QuietInstrument(GetParam()), false);
    f.form.Comm1.SetBaudRate(serial::TBaudRate::br115200);
    f.form.Comm1.SetPortOpen(true);
    f.frame.sButton10.click();
    EXPECT_EQ(f.frame.sLabel1.caption(), "D2");
    EXPECT_EQ(f.frame.sLabel3.caption(), "");
    f.run(1000);
    const bool fast = GetParam() == 115200;
    EXPECT_EQ(f.frame.sLabel1.caption(), fast ? "D12" : "D11");
    EXPECT_EQ(f.frame.sLabel3.caption(), "D131");
    EXPECT_FALSE(f.frame.Timer1.enabled());
    // Asked at 19200 first, then (when that found nothing) at 115200.
    ASSERT_EQ(f.sent.size(), fast ? 2u : 1u);
    EXPECT_EQ(f.sent[0].rate, 19200);
    EXPECT_EQ(f.sent[0].address(), 0);
    EXPECT_EQ(f.sent[0].reg(), 8000);
    // The port stays at the rate that got the answer.
    EXPECT_EQ(serial::BaudRateValue(f.form.Comm1.BaudRate()), static_cast<int>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Rates, SlaveScan, ::testing::Values(19200u, 115200u));

class AddressChange : public ::testing::TestWithParam<unsigned> {};

TEST_P(AddressChange, IsSentAtBothRatesAndAdoptedOnTheAcknowledgement) {
    // The new address 7 goes to register 8000 of address 0 as two bytes. The instrument takes
    // address 7 and the selected rate of 19200. The AdoptSlaveSettings hook records item 3 with
    // the new address, entry 16 is shown, Timer2 stops, and the port ends at 19200.
    InstrumentFixture f(QuietInstrument(GetParam()), false);
    f.form.Comm1.SetPortOpen(true);
    f.frame.sEdit10.setText("7");
    f.frame.sComboBox4.userSelect(0); // 19.2 kbps from now on
    f.frame.sButton9.click();
    f.run(1000);
    // Once at 19200 and 200 ms later at 115200; an instrument at 19200 may have
    // acknowledged the first before the second is due, which then is not sent.
    const auto writes = f.writesTo(8000);
    // An instrument at 115200 gets both writes. At 19200 the count is not fixed, so only the first
    // write is required.
    ASSERT_EQ(writes.size(), GetParam() == 115200 ? 2u : writes.size());
    ASSERT_GE(writes.size(), 1u);
    EXPECT_EQ(writes[0].rate, 19200);
    if (writes.size() > 1) {
        EXPECT_EQ(writes[1].rate, 115200);
    }
    for (const auto &w : f.writesTo(8000)) {
        EXPECT_EQ(w.address(), 0);
        EXPECT_EQ(w.payload(), (std::vector<std::uint8_t>{7, 0}));
    }
    EXPECT_EQ(f.instrument.Address(), 7);
    EXPECT_EQ(f.instrument.DeviceRate(), 19200u);
    EXPECT_EQ(f.adopted, (std::vector<std::pair<int, std::string>>{{3, "7"}}));
    EXPECT_EQ(f.messages(), std::vector<std::string>{"D16"});
    EXPECT_EQ(f.form.sStatusBar1.panelText(3), "D17");
    EXPECT_FALSE(f.frame.Timer2.enabled());
    EXPECT_EQ(serial::BaudRateValue(f.form.Comm1.BaudRate()), 19200);
}

INSTANTIATE_TEST_SUITE_P(Rates, AddressChange, ::testing::Values(19200u, 115200u));

TEST(AddressChangeField, AnEmptyOrZeroAddressSendsNothingAndOneOutOfRangeSaysSo) {
    // An empty or zero address sends nothing and shows nothing, even after 500 ms on the clock.
    // 300 and a text that is not a number also send nothing, but show entry 31.
    for (const char *text : {"", "0", "300", "x"}) {
        InstrumentFixture f;
        f.frame.sEdit10.setText(text);
        f.frame.sButton9.click();
        f.run(500);
        EXPECT_TRUE(f.sent.empty()) << text;
        const bool message = std::string(text) == "300" || std::string(text) == "x";
        EXPECT_EQ(f.messages(),
                  message ? std::vector<std::string>{"D31"} : std::vector<std::string>{})
            << text;
    }
}
