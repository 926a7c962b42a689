// Channels of any Modbus device: their own registers of either kind, data types, byte
// orders and scaling, read in groups per slave; the settings keys and the window.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "RecorderFixture.h"
#include "recorder/PollPlan.h"
#include "recorder/Steps.h"
#include "settings/IniFile.h"

using namespace recorder_test;
using modbus::DataType;
using modbus::WordOrder;

namespace {

// One channel for OwnSettings and Expected. Aggregate order is slave, kind, type, order, scale,
// offset, parameter, so {1, "holding", Int32, CDAB, 1, -5} means scale 1 and offset -5. With kind
// null, type and order are neither written nor used.
struct Own {
    int slave;
    const char* kind; // "holding", "input", or nullptr: the catalogue's parameter below
    DataType type;
    WordOrder order;
    double scale = 1, offset = 0;
    int parameter = 0;
};

// Settings with the channels given switched on, ChA first, in Bus Mode.
std::string OwnSettings(const std::vector<Own>& channels, int mode = 1)
{
    // A std::map, so sections are written sorted by name. Each section body gathers one "ChX="
    // line per channel.
    std::map<std::string, std::string> sections;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        // The letter follows the index: channel 0 gives "ChA=", channel 11 gives "ChL=".
        const std::string key = "Ch" + std::string(1, static_cast<char>('A' + k)) + "=";
        const Own& c = channels[k];
        sections["Switch"] += key + "1\n";
        sections["SlaveAddress"] += key + std::to_string(c.slave) + "\n";
        sections["RegisterAddress"] += key + std::to_string(c.parameter) + "\n";
        char number[32];
        // %.17g prints enough digits for the double to read back unchanged, so 0.1 in the file
        // equals the 0.1 that Expected multiplies by.
        std::snprintf(number, sizeof number, "%.17g", c.scale);
        sections["Scale"] += key + number + "\n";
        std::snprintf(number, sizeof number, "%.17g", c.offset);
        sections["Offset"] += key + number + "\n";
        // Catalogue channels get no RegisterKind, Register, DataType or ByteOrder key, leaving
        // only RegisterAddress as the parameter.
        if (!c.kind)
            continue;
        sections["RegisterKind"] += key + c.kind + "\n";
        // The simulator's address for this type and byte order, so the channel reads where the
        // simulated device keeps such a value.
        sections["Register"] += key + std::to_string(sim::TypedRegister(c.type, c.order)) + "\n";
        sections["DataType"] += key + modbus::DataTypeName(c.type) + "\n";
        sections["ByteOrder"] += key + modbus::WordOrderName(c.order) + "\n";
    }
    std::string s;
    for (const auto& [name, body] : sections)
        s += "[" + name + "]\n" + body;
    return s + "[SampleStep]\nTime=0\n[SaveStep]\nTime=4\n[Mode]\nMode=" + std::to_string(mode) + "\n";
}

// Gives the value a channel should show. A catalogue channel gets its unscaled fixed value, so the
// catalogue test checks its scaled channel separately. An own register gets the simulated value
// for its function and type, scaled and offset.
float Expected(const Own& c)
{
    if (!c.kind)
        return sim::FixedBusValue(static_cast<std::uint8_t>(c.slave), c.parameter);
    // The input kind reads with function 4, anything else with function 3.
    const std::uint8_t fn = std::string(c.kind) == "input" ? 4 : 3;
    // Worked in double before narrowing, so a UInt32 with offset -4e9 keeps its precision until
    // the final cast.
    return static_cast<float>(sim::TypedBusValue(static_cast<std::uint8_t>(c.slave), fn, c.type) * c.scale + c.offset);
}

// Twelve channels on three slaves, every type and order among them.
const std::vector<Own> kTwelve = {
    {1, "holding", DataType::Int16, WordOrder::ABCD},
    {1, "holding", DataType::UInt16, WordOrder::BADC, 0.1},
    {1, "holding", DataType::Int32, WordOrder::CDAB, 1, -5},
    {1, "holding", DataType::Float64, WordOrder::DCBA, 1e-9},
    {2, "input", DataType::UInt32, WordOrder::ABCD, 1, -4000000000.0},
    {2, "input", DataType::Float32, WordOrder::CDAB},
    {2, "input", DataType::Int16, WordOrder::DCBA, -2},
    {2, "input", DataType::Float64, WordOrder::BADC},
    {3, "holding", DataType::Float32, WordOrder::ABCD},
    {3, "holding", DataType::Float32, WordOrder::BADC, 2, 1},
    {3, "holding", DataType::Int32, WordOrder::DCBA},
    {3, "holding", DataType::UInt32, WordOrder::CDAB, 0.5},
};

} // namespace

TEST(Channels, TwelveChannelsOnThreeSlavesTakeThreeRequestsACycle)
{
    // The twelve channels must all be switched on from the generated settings.
    RecorderFixture f(OwnSettings(kTwelve));
    ASSERT_EQ(f.state().comData.ChannelCount, 12);
    f.form().SeSkinSpeedButton6.click();
    // Waits for three cycles' worth of requests before the second button is clicked.
    ASSERT_TRUE(f.runUntil([&] { return f.requests.size() >= 9; }));
    f.form().SeSkinSpeedButton7.click();
    // Lets the requests still in flight finish, so the count below is a whole number of cycles.
    f.loop.advance(3000);
    // Cycles of three requests, each a read from its group's first to its last
    // register: slave 1's holding registers, slave 2's input registers, slave 3's.
    ASSERT_EQ(f.requests.size() % 3, 0u);
    // The groups as the layout gives them.
    const int first1 = sim::TypedRegister(DataType::Int16, WordOrder::ABCD);
    // A Float64 spans four registers, so a group ends three past its start. A Float32 spans two,
    // hence the +1 for slave 3.
    const int last1 = sim::TypedRegister(DataType::Float64, WordOrder::DCBA) + 3;
    const int first2 = sim::TypedRegister(DataType::Int16, WordOrder::DCBA);
    const int last2 = sim::TypedRegister(DataType::Float64, WordOrder::BADC) + 3;
    const int first3 = sim::TypedRegister(DataType::Int32, WordOrder::DCBA);
    const int last3 = sim::TypedRegister(DataType::Float32, WordOrder::BADC) + 1;
    std::vector<std::vector<std::uint8_t>> expected;
    // Builds a read frame of slave, function, start high and low, count high and low, with the CRC
    // appended. The count is inclusive: first 1000 and last 1003 give 4.
    auto read = [](int slave, int fn, int first, int last) {
        const int count = last - first + 1;
        return WithCrc({static_cast<std::uint8_t>(slave), static_cast<std::uint8_t>(fn),
                        static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first),
                        static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
    };
    expected = {read(1, 3, first1, last1), read(2, 4, first2, last2), read(3, 3, first3, last3)};
    // Request i is compared with expected[i % 3], so every cycle keeps the order slave 1, slave 2,
    // slave 3.
    for (std::size_t i = 0; i < f.requests.size(); ++i)
        EXPECT_EQ(f.requests[i].frame, expected[i % 3]) << "request " << i;
    EXPECT_EQ(f.form().Plan().requests, 3);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(f.form().ChannelValue(k), Expected(kTwelve[static_cast<std::size_t>(k)]));
    }
    // Every request sent was counted and its reply accepted; none was rejected.
    EXPECT_EQ(f.form().Statistics.requests, f.requests.size());
    EXPECT_EQ(f.form().Statistics.accepted, f.requests.size());
}

TEST(Channels, RecordingGroupedChannelsStoresEveryValueScaled)
{
    RecorderFixture f(OwnSettings(kTwelve));
    // Queued for the save dialog that the recording start asks for.
    f.dialogs.saveNames.push_back(f.dir / "typed.kqb");
    f.form().SeSkinSpeedButton1.click();
    f.form().SeSkinSpeedButton8.click();
    // 10010 ms: forty cycles of 250 ms plus a margin of 10 ms.
    f.loop.advance(250 * 40 + 10);
    f.form().SeSkinSpeedButton9.click();
    recorder::RecorderState opened;
    // The buffers are sized for 5000 samples before the file is read into them.
    recorder::InitializeRecorder(opened, 5000);
    recorder::ReadRecordFile(f.dir / "typed.kqb", opened.OpenControl);
    const auto& r = opened.OpenControl;
    ASSERT_GE(r.LastIndex, 30);
    // From the first sample on (the poll has gone round once by then).
    for (int s = 2; s <= r.LastIndex; ++s)
        for (int k = 0; k < 12; ++k)
            ASSERT_FLOAT_EQ(r.Values[k][s], Expected(kTwelve[static_cast<std::size_t>(k)])) << "sample " << s << " channel " << k;
    // About 0.25 s a cycle of three requests, not twelve.
    EXPECT_LE(f.requests.size(), 3u * 45);
}

TEST(Channels, CatalogueChannelsKeepTheirOwnRequestsBesideGroups)
{
    // Catalogue parameters 0 and 7 on slave 1, two own holding registers on slave 1, and catalogue
    // parameter 3 on slave 2 with scale 2 and offset 3.
    std::vector<Own> layout = {
        {1, nullptr, DataType::Float32, WordOrder::DCBA, 1, 0, 0},
        {1, nullptr, DataType::Float32, WordOrder::DCBA, 1, 0, 7},
        {1, "holding", DataType::Int16, WordOrder::ABCD},
        {1, "holding", DataType::Float32, WordOrder::CDAB},
        {2, nullptr, DataType::Float32, WordOrder::DCBA, 2, 3, 3},
    };
    RecorderFixture f(OwnSettings(layout));
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == recorder::kStopped; }));
    // Each catalogue channel keeps its own read, and the two own registers share one, giving four.
    ASSERT_EQ(f.requests.size(), 4u);
    EXPECT_EQ(f.requests[0].frame, WithCrc({1, 3, 0x00, 100, 0x00, 0x02}));
    // The catalogue addresses shown fit 100 + 2 × parameter: 0 gives 100, 7 gives 114, 3 gives
    // 106.
    EXPECT_EQ(f.requests[1].frame, WithCrc({1, 3, 0x00, 114, 0x00, 0x02}));
    EXPECT_EQ(f.requests[2].reg(), 1000);
    // The group runs from the Int16 at 1000 to the Float32 at 1068 and its second register 1069,
    // which is 70 registers.
    EXPECT_EQ(f.requests[2].count(), 1068 + 2 - 1000);
    EXPECT_EQ(f.requests[3].frame, WithCrc({2, 3, 0x00, 106, 0x00, 0x02}));
    // A scaled catalogue value.
    EXPECT_FLOAT_EQ(f.form().ChannelValue(4), sim::FixedBusValue(2, 3) * 2 + 3);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(f.form().ChannelValue(k), Expected(layout[static_cast<std::size_t>(k)])) << k;
}

TEST(Channels, GroupsStayWithinOneReadAndARefusedGroupIsReadChannelByChannel)
{
    recorder::comDataType c;
    // Fills one channel straight into comDataType with an own register in ABCD order, scale 1 and
    // offset 0. Function 3 is the default and 4 is the input kind.
    auto own = [&c](int k, int slave, std::uint16_t address, DataType type, std::uint8_t fn = 3) {
        c.Switch[k] = true;
        c.SlaveAddress[k] = static_cast<std::uint8_t>(slave);
        c.Register[k] = {true, fn, address, type, WordOrder::ABCD, 1, 0};
    };
    own(0, 5, 40, DataType::Float32);
    own(1, 5, 160, DataType::Int16);     // 40 .. 160 is 121 registers: one read
    own(2, 5, 163, DataType::Float64);   // 40 .. 166 would be 127: a new group
    own(3, 5, 100, DataType::UInt16, 4); // another kind
    own(4, 6, 41, DataType::Int16);      // another slave
    own(5, 5, 44, DataType::Int32);
    const recorder::PollPlan plan = recorder::PlanBusMode(c);
    // Channels 0, 1 and 5 share one group, and channel 2, the input channel 3 and slave 6's
    // channel 4 need a request each, giving four.
    EXPECT_EQ(plan.requests, 4);
    // leader maps a channel to the channel whose request reads it.
    EXPECT_EQ(plan.leader[1], 0);
    EXPECT_EQ(plan.leader[5], 0);
    // Requests are indexed by their leader channel, so request[0] covers 40 .. 160.
    EXPECT_EQ(plan.request[0], (recorder::PollRequest{5, 3, 40, 121}));
    EXPECT_EQ(plan.request[2], (recorder::PollRequest{5, 3, 163, 4}));
    EXPECT_EQ(plan.request[3], (recorder::PollRequest{5, 4, 100, 1}));
    EXPECT_EQ(plan.request[4], (recorder::PollRequest{6, 3, 41, 1}));
    // The highest channel index that leads a request.
    EXPECT_EQ(plan.lastLeader, 4);
    std::array<bool, recorder::kChannels> alone{};
    alone[0] = alone[1] = alone[5] = true;
    // Channels marked alone leave their group: 0, 1 and 5 each read by themselves, plus 2, 3 and
    // 4, give six.
    EXPECT_EQ(recorder::PlanBusMode(c, alone).requests, 6);

    // A device that refuses a read across a gap of its map with exception 2: the group
    // is read channel by channel from then on, and every channel gets its value.
    RecorderFixture f(OwnSettings({{1, "holding", DataType::Int16, WordOrder::ABCD},
                                   {1, "holding", DataType::Float32, WordOrder::ABCD}}));
    // Any read of more than two registers gets an exception reply: the function with its high bit
    // set, then code 2.
    f.fault = [](const Request& q, std::vector<std::uint8_t>& reply, bool&) {
        if (q.count() > 2)
            reply = WithCrc({reply[0], static_cast<std::uint8_t>(q.frame[1] | 0x80), 2});
    };
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == recorder::kStopped; }));
    // The refused group read, then one read per channel.
    ASSERT_EQ(f.requests.size(), 3u);
    // Int16 at 1000 to the Float32 at 1064 and 1065 is 66 registers.
    EXPECT_EQ(f.requests[0].count(), 1066 - 1000);
    // 0x03E8 is 1000, read as one register. The next frame's 0x0428 is 1064, read as two.
    EXPECT_EQ(f.requests[1].frame, WithCrc({1, 3, 0x03, 0xE8, 0x00, 0x01}));
    EXPECT_EQ(f.requests[2].frame, WithCrc({1, 3, 0x04, 0x28, 0x00, 0x02}));
    EXPECT_FLOAT_EQ(f.form().ChannelValue(0), -17);
    EXPECT_FLOAT_EQ(f.form().ChannelValue(1), 10.25f);
}

TEST(Channels, SettingsWithoutTheNewKeysReadTheCatalogueAndOkAddsNone)
{
    RecorderFixture f(Settings("ABH"));
    for (int k = 0; k < 12; ++k)
        EXPECT_FALSE(f.state().comData.Register[k].own) << k;
    auto& w = f.recSet();
    EXPECT_EQ(w.RegisterEdit[7].text(), "114");
    EXPECT_EQ(w.TypeBox[7].text(), "float32");
    EXPECT_EQ(w.OrderBox[7].text(), "DCBA");
    EXPECT_EQ(w.KindBox[7].text(), "Holding");
    EXPECT_EQ(w.ScaleEdit[7].text(), "1");
    EXPECT_EQ(w.OffsetEdit[7].text(), "0");
    // Choosing parameter 9 fills the register column with 118, which is 100 + 2 × 9.
    w.ParamBox[3].userSelect(9);
    EXPECT_EQ(w.RegisterEdit[3].text(), "118");
    w.Button1.click();
    const settings::IniFile ini(f.dir / "SysSet.ini");
    // With every channel on the catalogue, none of the new sections is written.
    for (const char* section : {"RegisterKind", "Register", "DataType", "ByteOrder", "Scale", "Offset"})
        EXPECT_FALSE(ini.SectionExists(section)) << section;
}

TEST(Channels, TheWindowShowsARegisterOutsideTheCatalogueAndKeepsItsNames)
{
    RecorderFixture f(Settings("AB"));
    auto& w = f.recSet();
    w.PlaceEdit[1].userSetText("Tank level");
    w.UnitEdit[1].userSetText("m");
    w.RegisterEdit[1].userSetText("1004");
    // The combo box indices are the enum values cast to int.
    w.TypeBox[1].userSelect(static_cast<int>(DataType::Int16));
    w.OrderBox[1].userSelect(static_cast<int>(WordOrder::CDAB));
    // Index 1 is the input kind: saved below as "input" with function 4.
    w.KindBox[1].userSelect(1);
    // A comma decimal is accepted and saved as 0.5.
    w.ScaleEdit[1].userSetText("0,5");
    EXPECT_EQ(w.ParamBox[1].itemIndex(), -1);
    EXPECT_EQ(w.ParamBox[1].text(), "Not in the catalogue");
    // A new slave address renames a catalogue row, never this one.
    w.SlaveEdit[1].userSetText("4");
    EXPECT_EQ(w.PlaceEdit[1].text(), "Tank level");
    EXPECT_EQ(w.UnitEdit[1].text(), "m");
    w.Button1.click();
    const auto& r = f.state().comData.Register[1];
    EXPECT_TRUE(r.own);
    EXPECT_EQ(r.function, 4);
    EXPECT_EQ(r.address, 1004);
    EXPECT_EQ(r.type, DataType::Int16);
    EXPECT_EQ(r.order, WordOrder::CDAB);
    EXPECT_EQ(r.scale, 0.5);
    const settings::IniFile ini(f.dir / "SysSet.ini");
    EXPECT_EQ(ini.ReadString("RegisterKind", "ChB", ""), "input");
    EXPECT_EQ(ini.ReadString("Register", "ChB", ""), "1004");
    EXPECT_EQ(ini.ReadString("DataType", "ChB", ""), "int16");
    EXPECT_EQ(ini.ReadString("ByteOrder", "ChB", ""), "CDAB");
    EXPECT_EQ(ini.ReadString("Scale", "ChB", ""), "0.5");
    // An offset of 0 is not written, and the catalogue channel ChA gets no Register key.
    EXPECT_FALSE(ini.ValueExists("Offset", "ChB"));
    EXPECT_FALSE(ini.ValueExists("Register", "ChA"));

    // Typing a catalogue register back shows its parameter again.
    w.KindBox[1].userSelect(0);
    w.TypeBox[1].userSelect(static_cast<int>(DataType::Float32));
    w.OrderBox[1].userSelect(static_cast<int>(WordOrder::DCBA));
    // Holding, Float32, DCBA at 106 is catalogue parameter 3.
    w.RegisterEdit[1].userSetText("106");
    EXPECT_EQ(w.ParamBox[1].itemIndex(), 3);
    w.Button1.click();
    EXPECT_FALSE(f.state().comData.Register[1].own);
    EXPECT_EQ(f.state().comData.RegisterOffset[1], 6);
    // Loaded again, the settings give the same window.
    std::ifstream saved(f.dir / "SysSet.ini");
    // Reads the whole saved file, which a fresh fixture then loads.
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    RecorderFixture g(text);
    EXPECT_EQ(g.recSet().ScaleEdit[1].text(), "0.5");
    EXPECT_EQ(g.recSet().ParamBox[1].itemIndex(), 3);
}

TEST(Channels, SingleSlaveModeReadsTheBlockWhateverTheRegisterColumnsSay)
{
    // An own input register on channel 0 and catalogue parameter 7 with scale 10 on channel 1.
    std::vector<Own> layout = {{1, "input", DataType::Int16, WordOrder::ABCD, 1, 0, 0},
                               {1, nullptr, DataType::Float32, WordOrder::DCBA, 10, 0, 7}};
    RecorderFixture f(OwnSettings(layout, recorder::kSingleSlaveMode));
    // In single-slave mode the register column is disabled, and the own register is ignored on
    // load.
    EXPECT_FALSE(f.recSet().RegisterEdit[0].enabled());
    EXPECT_FALSE(f.state().comData.Register[0].own);
    f.form().SeSkinSpeedButton5.click();
    ASSERT_TRUE(f.runUntil([&] { return f.state().SampleMode == recorder::kStopped; }));
    ASSERT_EQ(f.requests.size(), 1u);
    // One function-3 read of 0x80 = 128 registers from 0x64 = 100, although channel 0 names the
    // input kind.
    EXPECT_EQ(f.requests[0].frame, WithCrc({1, 3, 0x00, 0x64, 0x00, 0x80}));
    // Channel 1 is taken from that block and still scaled by 10.
    EXPECT_FLOAT_EQ(f.form().ChannelValue(1), sim::FixedBusValue(1, 7) * 10);
}
