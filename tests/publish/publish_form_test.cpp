// The publishing section and the status bar's panel, headless: hidden while publishing
// is off; connected, queued or the error with its reason while it runs; the settings
// stored in SysSet.ini without a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "publish/PublishForm.h"
#include "settings/IniFile.h"
#include "tests/MqttBroker.h"
#include "toolkit/VirtualEventLoop.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

struct Fixture {
    Fixture()
    {
        std::string t = (fs::temp_directory_path() / "pa-publish-form-XXXXXX").string();
        dir = mkdtemp(t.data());
        form.publisher = &publisher;
        form.Restart = [this](const publish::PublishSettings& s, std::string& error) {
            publisher.Stop(0);
            return !s.enabled || publisher.Start(s, {"recorder", "modbus-recorder", "1.0.0", "{}"}, error);
        };
    }
    ~Fixture()
    {
        publisher.Stop(0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Status(const std::function<bool(const std::string&)>& ok)
    {
        for (int i = 0; i < 500; ++i) {
            form.RefreshStatus();
            if (ok(form.StatusPanel.caption()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return form.StatusPanel.caption();
    }
    fs::path dir;
    toolkit::VirtualEventLoop loop;
    publish::Publisher publisher;
    publish::PublishForm form{"Form1", loop};
};

} // namespace

TEST(PublishForm, OffByDefaultTheStatusPanelIsHidden)
{
    Fixture f;
    settings::IniFile ini((f.dir / "SysSet.ini").string());
    f.form.StartUp(ini);
    EXPECT_FALSE(f.form.Enabled.checked());
    EXPECT_FALSE(f.publisher.running());
    EXPECT_FALSE(f.form.StatusPanel.visible());
    EXPECT_FALSE(fs::exists(f.dir / "SysSet.ini")); // nothing written by a start
}

TEST(PublishForm, ApplyStoresTheSettingsWithoutAPasswordAndShowsTheState)
{
    Fixture f;
    MqttBroker broker(f.dir / "broker", FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    settings::IniFile ini((f.dir / "SysSet.ini").string());
    f.form.Load(ini);
    f.form.Enabled.setChecked(true);
    f.form.Url.setText(broker.url());
    f.form.Bench.setText("bench-3");
    f.form.PasswordEnv.setText("PA_TEST_FORM_SECRET");
    f.form.QueueDir.setText((f.dir / "queue").string());
    setenv("PA_TEST_FORM_SECRET", "pw-123", 1);
    f.form.ApplyTo(ini);
    unsetenv("PA_TEST_FORM_SECRET");
    EXPECT_TRUE(f.form.StatusPanel.visible());
    EXPECT_EQ(f.Status([](auto& s) { return s == "MQTT: connected"; }), "MQTT: connected");
    const std::string stored = ReadFileText((f.dir / "SysSet.ini").string());
    EXPECT_NE(stored.find("[Publish]"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Url=" + broker.url()), std::string::npos) << stored;
    EXPECT_NE(stored.find("PasswordEnv=PA_TEST_FORM_SECRET"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("pw-123"), std::string::npos) << stored;

    // The broker goes away: the panel says how many wait and why.
    broker.Stop();
    const std::string away = f.Status([](auto& s) { return s.find("Connection refused") != std::string::npos; });
    EXPECT_NE(away.find("MQTT: queued"), std::string::npos) << away;
    EXPECT_NE(away.find("Connection refused"), std::string::npos) << away;
    EXPECT_NE(f.form.StatusPanel.hint().find("broker 127.0.0.1:"), std::string::npos) << f.form.StatusPanel.hint();

    // Turned off: the panel goes.
    f.form.Enabled.setChecked(false);
    f.form.ApplyTo(ini);
    EXPECT_FALSE(f.publisher.running());
    EXPECT_FALSE(f.form.StatusPanel.visible());
}

TEST(PublishForm, SettingsThatCannotStartAreShownInTheSectionAndThePanel)
{
    Fixture f;
    settings::IniFile ini((f.dir / "SysSet.ini").string());
    const fs::path open = f.dir / "password";
    std::ofstream(open) << "x\n";
    fs::permissions(open, fs::perms::owner_read | fs::perms::group_read);
    f.form.Enabled.setChecked(true);
    f.form.Url.setText("mqtt://127.0.0.1:1883");
    f.form.User.setText("bench");
    f.form.PasswordFile.setText(open.string());
    f.form.QueueDir.setText((f.dir / "queue").string());
    f.form.ApplyTo(ini);
    EXPECT_FALSE(f.publisher.running());
    EXPECT_NE(f.form.Result.caption().find("may be read by others"), std::string::npos) << f.form.Result.caption();
    EXPECT_TRUE(f.form.StatusPanel.visible());
    EXPECT_NE(f.form.StatusPanel.caption().find("MQTT: error:"), std::string::npos);
}
