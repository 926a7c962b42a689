/*
 * Tests the instrument value helpers: current-range labels built from the largest range, number
 * formatting and phase/delay conversion, decimal and whole-number parsing, and the key filter that
 * decides, one keystroke at a time, whether an edit of a given kind and range takes a character.
 * The local Type helper runs each key through KeyPress and then applies the accepted keys to the
 * Edit with the caret always at the end. The tests can then check both the text that results and
 * the keys that were refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "analyzer/instrument/InstrumentValues.h"
#include "toolkit/Controls.h"

using namespace analyzer::instrument;

// The eight labels are the largest range times 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5 and 1. For 5
// that gives 0.025 up to 5.0, and for 20 it gives 0.1 (0.005 × 20) up to 20.0.
TEST(CurrentRangeTexts, FollowTheLargestRange) {
    const std::array<std::string, 8> five = {"0.025A", "0.05A", "0.1A", "0.25A",
                                             "0.5A",   "1.0A",  "2.5A", "5.0A"};
    const std::array<std::string, 8> twenty = {"0.1A", "0.2A", "0.4A",  "1.0A",
                                               "2.0A", "4.0A", "10.0A", "20.0A"};
    EXPECT_EQ(CurrentRangeTexts(5), five);
    EXPECT_EQ(CurrentRangeTexts(20), twenty);
    // Cut to five characters before the unit.
    EXPECT_EQ(CurrentRangeTexts(1000)[7], "1000.A");
    EXPECT_EQ(CurrentRangeTexts(1)[0], "0.005A");
}

TEST(InstrumentValues, GeneralFormatShowsTheSinglesDigits) {
    // The float 0.1 is not exactly 0.1, and printing it with fifteen significant digits shows
    // that; negative zero prints without its sign.
    EXPECT_EQ(FormatGeneral(0.1f), "0.100000001490116");
    EXPECT_EQ(FormatGeneral(100.0f), "100");
    EXPECT_EQ(FormatGeneral(-0.0), "0");
    // The second argument limits the digits, so the small float error from going 30 → delay →
    // phase rounds back to "30".
    EXPECT_EQ(FormatGeneral(DelayToPhase(PhaseToDelay(30)), 7), "30");
    // 90 maps to 0.005, which is 90/360 of 0.02.
    EXPECT_FLOAT_EQ(PhaseToDelay(90), 0.005f);
}

// The table pins the accepted forms: spaces around the number, a leading sign, a leading point and
// a comma as the separator. It also pins the refused ones: nothing, a sign or point alone, an
// inner minus, two points, letters and an exponent.
TEST(InstrumentValues, ParsingTakesOnlyWholeNumbers) {
    struct Case {
        const char *text;
        std::optional<double> value;
    } cases[] = {{"12.5", 12.5}, {" -3 ", -3},  {"+4", 4},   {".5", 0.5},
                 {"1,5", 1.5},   {"", {}},      {"-", {}},   {".", {}},
                 {"3-1", {}},    {"1.2.3", {}}, {"abc", {}}, {"1e3", {}}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
    EXPECT_EQ(ParseWhole("300"), 300);
    // A whole-number parse refuses a fraction instead of cutting it down.
    EXPECT_EQ(ParseWhole("12.5"), std::nullopt);
}

namespace {

// Types the keys one by one through the filter; returns the keys that were refused.
std::string Type(toolkit::Edit &edit, const InputLimits &limits, const std::u32string &keys) {
    // KeyPress takes the key by reference and sets it to 0 to refuse it; the test keys are ASCII,
    // so narrowing them to char keeps them as they are.
    std::string refused;
    for (char32_t k : keys) {
        char32_t key = k;
        KeyPress(edit, limits, key);
        if (key == 0) {
            refused += static_cast<char>(k);
            continue;
        }
        std::string text = edit.text();
        // Backspace on an empty text does nothing, as in an edit control.
        if (key == kBackspace) {
            if (!text.empty())
                text.pop_back();
        } else {
            text += static_cast<char>(key);
        }
        edit.setText(text);
    }
    return refused;
}

} // namespace

// Each case starts from its text and types its keys. A key is refused when the kind forbids the
// character or when the text it would make falls outside the range. For example, a ratio cannot
// even begin with 0, because 0 is below 0.001.
TEST(KeyFilter, RefusesWhatTheEditsKindAndRangeDoNotTake) {
    const InputLimits phase{SignedDecimal, -30, 30}, ratio{UnsignedDecimal, 0.001, 10000},
        stop{UnsignedInteger, 0, 100000000}, signedWhole{SignedInteger, -100, 100};
    struct Case {
        InputLimits limits;
        const char *start;
        std::u32string keys;
        const char *text;
        const char *refused;
    } cases[] = {
        {phase, "", U"31", "3", "1"},           // 31 is above 30
        {phase, "", U"-31", "-3", "1"},         // -31 is below -30
        {phase, "", U"1.5.-2-", "1.5-2", ".-"}, // a second point or minus
        {ratio, "", U"0", "", "0"},             // 0 is below 0.001
        {ratio, "", U"12.5-", "12.5", "-"},     // no minus in an unsigned decimal
        {ratio, "", U"1.2.", "1.2", "."},       // once a point, only digits
        {stop, "", U"12.a-", "12", ".a-"},      // digits only
        {signedWhole, "", U"-5-.", "-5", "-."}, // once a minus, only digits
    };
    for (const auto &c : cases) {
        toolkit::Edit edit;
        edit.setText(c.start);
        EXPECT_EQ(Type(edit, c.limits, c.keys), c.refused) << c.text;
        EXPECT_EQ(edit.text(), c.text);
    }
}

// After "31" is refused the text stays "3" and turns red; the accepted "0" makes "30", which is
// inside the range because the upper bound counts as allowed, and the colour goes back.
TEST(KeyFilter, TurnsTheTextRedOnARefusedValueAndBackOnTheNextGoodKey) {
    toolkit::Edit edit;
    const InputLimits phase{SignedDecimal, -30, 30};
    EXPECT_EQ(Type(edit, phase, U"31"), "1");
    EXPECT_EQ(edit.fontColor(), toolkit::kRejectedTextColor);
    EXPECT_EQ(Type(edit, phase, U"0"), "");
    EXPECT_EQ(edit.text(), "30");
    EXPECT_EQ(edit.fontColor(), toolkit::kWindowTextColor);
}

// Backspace is never refused, even while "99" is still above 30, so the user can shorten 999 → 99
// → 9.
TEST(KeyFilter, BackspaceShortensATooLargeTextThatWasPastedIn) {
    toolkit::Edit edit;
    edit.setText("999");
    EXPECT_EQ(Type(edit, {SignedDecimal, -30, 30}, U"\b\b"), "");
    EXPECT_EQ(edit.text(), "9");
}

TEST(KeyFilter, ATextThatIsNotYetANumberCountsAsZero) {
    // "-." followed by a backspace used to be the value of "-.", which is no number.
    toolkit::Edit edit;
    // The sequence runs "-" → "-." → "-" → "-5"; each step is in range because a text that is not
    // yet a number counts as 0.
    EXPECT_EQ(Type(edit, {SignedDecimal, -30, 30}, U"-.\b5"), "");
    EXPECT_EQ(edit.text(), "-5");
}

TEST(KeyFilter, WholeTextsFitTheirEdit) {
    // Both bounds are inclusive (255 passes), integer kinds refuse a fraction, and "0.0" is below
    // the ratio's 0.001.
    EXPECT_TRUE(FitsLimits("255", {UnsignedInteger, 0, 255}));
    EXPECT_FALSE(FitsLimits("256", {UnsignedInteger, 0, 255}));
    EXPECT_FALSE(FitsLimits("2.5", {UnsignedInteger, 0, 255}));
    EXPECT_FALSE(FitsLimits("0.0", {UnsignedDecimal, 0.001, 10000}));
    EXPECT_TRUE(FitsLimits("0.5", {UnsignedDecimal, 0.001, 10000}));
    EXPECT_FALSE(FitsLimits("x", {SignedDecimal, -30, 30}));
}
