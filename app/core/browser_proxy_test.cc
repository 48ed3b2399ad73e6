#include "app/core/browser_proxy.h"

#include <gtest/gtest.h>

#include "app/core/engine_fixture.h"
#include "app/core/fake_programs.h"

namespace corvalin {
namespace {

using test::FakePrograms;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) saved_ = old;
        had_ = old != nullptr;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { had_ ? ::setenv(name_, saved_.c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(BrowserProxyTest, KindsOfDefaultBrowsers) {
    struct Case {
        const char* entry;
        BrowserKind kind;
    } cases[] = {
        {"firefox.desktop\n", BrowserKind::kFirefox},
        {"firefox-esr.desktop", BrowserKind::kFirefox},
        {"org.mozilla.firefox.desktop", BrowserKind::kFirefox},
        {"chromium.desktop", BrowserKind::kSystem},
        {"google-chrome.desktop", BrowserKind::kSystem},
        {"  \n", BrowserKind::kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserKindOf(c.entry), c.kind) << c.entry;
}

TEST(BrowserProxyTest, FirefoxPrefs) {
    struct Case {
        const char* prefs;
        bool usable;
        const char* host;
        int port;
        int type;
    } cases[] = {
        {"user_pref(\"network.proxy.type\", 1);\n"
         "user_pref(\"network.proxy.http\", \"proxy.lan\");\n"
         "user_pref(\"network.proxy.http_port\", 3128);\n",
         true, "proxy.lan", 3128, 1},
        {"user_pref(\"network.proxy.http_port\", 8080);\r\n"
         "user_pref(\"network.proxy.http\", \" cache.example \" );\r\n"
         "user_pref(\"network.proxy.type\", 0);\r\n",
         false, "cache.example", 8080, 0},
        // Automatic configuration without a host: no proxy.
        {"user_pref(\"network.proxy.type\", 2);\n", false, "", 0, 2},
        // The ftp lines are not the http ones.
        {"user_pref(\"network.proxy.ftp\", \"ftp.lan\");\n"
         "user_pref(\"network.proxy.ftp_port\", 21);\n"
         "user_pref(\"network.proxy.type\", 1);\n",
         false, "", 0, 1},
        {"", false, "", 0, -1},
    };
    for (const auto& c : cases) {
        int type = 99;
        const BrowserProxy proxy = ReadFirefoxPrefs(c.prefs, &type);
        EXPECT_EQ(proxy.usable(), c.usable) << c.prefs;
        EXPECT_EQ(proxy.host, c.host) << c.prefs;
        EXPECT_EQ(proxy.port, c.port) << c.prefs;
        EXPECT_EQ(type, c.type) << c.prefs;
    }
}

TEST(BrowserProxyTest, ProxyVariables) {
    struct Case {
        const char* text;
        bool usable;
        const char* host;
        int port;
    } cases[] = {
        {"proxy.lan:3128", true, "proxy.lan", 3128},
        {"http://proxy.lan:8080/", true, "proxy.lan", 8080},
        {"http://user:secret@proxy.lan:8080", true, "proxy.lan", 8080},
        {"http://proxy.lan/", true, "proxy.lan", 80},
        {"http://[::1]:3128/", true, "[::1]", 3128},
        {"", false, "", 80},
    };
    for (const auto& c : cases) {
        const BrowserProxy proxy = ReadProxyVariable(c.text);
        EXPECT_EQ(proxy.usable(), c.usable) << c.text;
        EXPECT_EQ(proxy.host, c.host) << c.text;
        EXPECT_EQ(proxy.port, c.port) << c.text;
    }
}

TEST(BrowserProxyTest, FirefoxDefaultProfile) {
    struct Case {
        const char* name;
        const char* profiles_ini;
        const char* chosen;  // profile directory below .mozilla/firefox, "" for none
    } cases[] = {
        {"install default",
         "[Profile1]\nName=other\nIsRelative=1\nPath=b.other\nDefault=1\n\n"
         "[Profile0]\nName=default-release\nIsRelative=1\nPath=a.default-release\n\n"
         "[Install4F96D1932A9F858E]\nDefault=a.default-release\nLocked=1\n",
         "a.default-release"},
        {"profile marked default",
         "[Profile0]\nIsRelative=1\nPath=a.first\n\n[Profile1]\nIsRelative=1\nPath=b.second\n"
         "Default=1\n",
         "b.second"},
        {"the only profile", "[General]\nVersion=2\n\n[Profile0]\nPath=a.only\n", "a.only"},
        {"two, none marked", "[Profile0]\nPath=a\n\n[Profile1]\nPath=b\n", ""},
    };
    for (const auto& c : cases) {
        fwtest::TempDir home;
        fwtest::WriteFile(home / ".mozilla/firefox/profiles.ini", c.profiles_ini);
        for (const char* profile :
             {"a.default-release", "b.other", "a.first", "b.second", "a.only", "a", "b"}) {
            fwtest::WriteFile(home / (".mozilla/firefox/" + std::string(profile) + "/prefs.js"),
                              "");
        }
        const std::string expected =
            *c.chosen ? home / (".mozilla/firefox/" + std::string(c.chosen) + "/prefs.js") : "";
        EXPECT_EQ(FirefoxPrefsPath(home.path()), expected) << c.name;
    }
    // Absolute paths and snap installs.
    fwtest::TempDir home;
    fwtest::WriteFile(home / "snap/firefox/common/.mozilla/firefox/profiles.ini",
                      "[Profile0]\nIsRelative=0\nPath=" + home / "elsewhere" + "\n");
    fwtest::WriteFile(home / "elsewhere/prefs.js", "");
    EXPECT_EQ(FirefoxPrefsPath(home.path()), home / "elsewhere/prefs.js");
    EXPECT_EQ(FirefoxPrefsPath(home / "nobody"), "");
}

// The whole detection as the document runs it: a fake xdg-settings names
// the default browser, a fake home holds its settings.
TEST(BrowserProxyTest, DetectionAndReading) {
    FakePrograms fakes;
    fwtest::TempDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv lower("http_proxy", nullptr);
    ScopedEnv upper("HTTP_PROXY", "http://env.proxy:3128/");
    fwtest::WriteFile(home / ".mozilla/firefox/profiles.ini", "[Profile0]\nPath=p\nDefault=1\n");

    fakes.Add("xdg-settings", "echo firefox.desktop\n");
    EXPECT_EQ(DetectDefaultBrowser(), BrowserKind::kFirefox);
    fwtest::WriteFile(home / ".mozilla/firefox/p/prefs.js",
                      "user_pref(\"network.proxy.http\", \"ff.proxy\");\n"
                      "user_pref(\"network.proxy.http_port\", 8118);\n"
                      "user_pref(\"network.proxy.type\", 1);\n");
    BrowserProxy proxy = ReadBrowserProxy(BrowserKind::kFirefox);
    EXPECT_EQ(proxy.host, "ff.proxy");
    EXPECT_EQ(proxy.port, 8118);
    // Firefox left to follow the system (its default, not written down).
    fwtest::WriteFile(home / ".mozilla/firefox/p/prefs.js", "user_pref(\"browser.x\", 1);\n");
    proxy = ReadBrowserProxy(BrowserKind::kFirefox);
    EXPECT_EQ(proxy.host, "env.proxy");
    EXPECT_EQ(proxy.port, 3128);

    fakes.Add("xdg-settings", "echo chromium.desktop\n");
    EXPECT_EQ(DetectDefaultBrowser(), BrowserKind::kSystem);
    EXPECT_EQ(ReadBrowserProxy(BrowserKind::kSystem).host, "env.proxy");
    {
        ScopedEnv set_lower("http_proxy", "lower.proxy:1080");
        EXPECT_EQ(ReadBrowserProxy(BrowserKind::kSystem).host, "lower.proxy");
    }

    fakes.Add("xdg-settings", "exit 1\n");
    EXPECT_EQ(DetectDefaultBrowser(), BrowserKind::kNone);
    EXPECT_FALSE(ReadBrowserProxy(BrowserKind::kNone).usable());
}

class ApplyBrowserProxyTest : public EngineFixture {
  protected:
    struct Proxy {
        int32_t use = -1, type = -1, port = -1;
        std::string server, user, password;
    };
    Proxy EngineProxy() {
        fw::ComPtr<fw::IDizozizPrefs> prefs;
        EXPECT_EQ(engine_->Preferences(prefs.Receive()), fw::S_OK);
        Proxy p;
        prefs->get_UseProxy(&p.use);
        prefs->get_ProxyType(&p.type);
        prefs->get_ProxyPort(&p.port);
        prefs->get_ProxyServer(&p.server);
        prefs->get_ProxyUsername(&p.user);
        prefs->get_ProxyPassword(&p.password);
        return p;
    }
};

TEST_F(ApplyBrowserProxyTest, UsableProxyIsSetAndAnyOtherSwitchesItOff) {
    {
        fw::ComPtr<fw::IDizozizPrefs> prefs;
        ASSERT_EQ(engine_->Preferences(prefs.Receive()), fw::S_OK);
        prefs->put_UseProxy(1);
        prefs->put_ProxyType(3);
        prefs->put_ProxyServer("socks.lan");
        prefs->put_ProxyUsername("me");
        prefs->put_ProxyPassword("secret");
    }
    BrowserProxy browser;
    browser.enabled = true;
    browser.host = "proxy.lan";
    browser.port = 3128;
    ASSERT_EQ(ApplyBrowserProxy(engine_.get(), browser), fw::S_OK);
    Proxy p = EngineProxy();
    EXPECT_EQ(p.use, 1);
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.server, "proxy.lan");
    EXPECT_EQ(p.port, 3128);
    EXPECT_EQ(p.user, "");
    EXPECT_EQ(p.password, "");

    for (BrowserProxy off : {BrowserProxy{false, "proxy.lan", 3128}, BrowserProxy{true, "", 0}}) {
        ASSERT_EQ(ApplyBrowserProxy(engine_.get(), off), fw::S_OK);
        p = EngineProxy();
        EXPECT_EQ(p.use, 0);
        EXPECT_EQ(p.server, "proxy.lan");  // only switched off
    }
}

}  // namespace
}  // namespace corvalin
