#include "app/core/start_url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/core/engine_fixture.h"

namespace corvalin {
namespace {

TEST(StartUrlTest, CheckAcceptsAbsoluteWebAddresses) {
    struct Case {
        const char* text;
        const char* stored;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://example.com/a/b.html", "http://example.com/a/b.html", "", ""},
        {"http://example.com", "http://example.com/", "", ""},
        // Scheme and host in lower case, the path as it is.
        {"HTTPS://Example.COM:8443", "https://example.com:8443/", "", ""},
        {"HTTP://Host/Dir/Page.HTML", "http://host/Dir/Page.HTML", "", ""},
        {"ftp://ftp.example.com", "ftp://ftp.example.com/", "", ""},
        {"http://127.0.0.1:8080?q=1", "http://127.0.0.1:8080/?q=1", "", ""},
        {"http://[::1]:8080/x", "http://[::1]:8080/x", "", ""},
        // A user and password leave the text.
        {"http://user:pw@host/", "http://host/", "user", "pw"},
        {"ftp://Anne@Files.org", "ftp://files.org/", "Anne", ""},
        {"http://a%40b:p%3As@h:81/x", "http://h:81/x", "a@b", "p:s"},
        {"http://docs.example/manual.html\"x", "http://docs.example/manual.html\"x", "", ""},
    };
    for (const auto& c : cases) {
        std::string why, user = "stale", password = "stale";
        auto stored = CheckStartUrl(c.text, &why, &user, &password);
        ASSERT_TRUE(stored.has_value()) << c.text << ": " << why;
        EXPECT_EQ(*stored, c.stored);
        EXPECT_EQ(user, c.user) << c.text;
        EXPECT_EQ(password, c.password) << c.text;
    }
}

TEST(StartUrlTest, CheckRefusesWhatCannotBeGrabbed) {
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"example.com/index.html",
         "it is not absolute (it must start with http://, https:// or ftp://)"},
        {"/local/file.html", "it is not absolute (it must start with http://, https:// or ftp://)"},
        {"mailto:someone@example.com",
         "it is not absolute (it must start with http://, https:// or ftp://)"},
        {"file:///etc/passwd", "only http, https and ftp addresses can be grabbed"},
        {"http://", "it names no host"},
        {"http:///path", "it names no host"},
        {"http://user@:80/", "it names no host"},
        {"http://host:80x/", "its port is not a number from 0 to 65535"},
        {"http://host:99999/", "its port is not a number from 0 to 65535"},
        {"http://ho st/", "it holds blanks or control characters"},
        {"http://host/\x01", "it holds blanks or control characters"},
        {"", "it is not absolute (it must start with http://, https:// or ftp://)"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(CheckStartUrl(c.text, &why).has_value()) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

TEST(StartUrlTest, TypeListsAreNormalised) {
    struct Case {
        const char* text;
        const char* list;
    } cases[] = {
        {" zip , ,exe,\t pdf \r\n", "zip,exe,pdf"},
        {"zip", "zip"},
        {",,, ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseTypeList(c.text), c.list) << c.text;
}

// --- against the engine -------------------------------------------------------

// One filter as the tests compare it: type, match, includes, data, stay flags.
using FilterView = std::tuple<int32_t, int32_t, int32_t, std::string, int32_t, int32_t>;

class AddStartUrlTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        OpenScratchProject();
    }

    std::vector<FilterView> Filters(int32_t id) {
        fw::ComPtr<fw::IDizozizUrl> url;
        EXPECT_EQ(engine_->EditUrl(id, url.Receive()), fw::S_OK);
        fw::ComPtr<fw::IDizozizEnumFilter> filters;
        EXPECT_EQ(url->get_EnumFilters(filters.Receive()), fw::S_OK);
        int32_t count = 0;
        filters->get_Count(&count);
        std::vector<FilterView> views;
        for (int32_t i = 1; i <= count; ++i) {
            fw::ComPtr<fw::IDizozizFilter> f;
            EXPECT_EQ(filters->get_Item(i, f.Receive()), fw::S_OK);
            FilterView v;
            auto& [type, match, includes, data, site, dir] = v;
            f->get_StayOnSite(&site);
            f->get_StayInDir(&dir);
            if (!site && !dir) {  // the engine fills in the data of stay entries
                f->get_Type(&type);
                f->get_Match(&match);
                f->get_Includes(&includes);
                f->get_Data(&data);
            }
            views.push_back(v);
        }
        std::sort(views.begin(), views.end());
        return views;
    }
};

TEST_F(AddStartUrlTest, DefaultsExcludeAudioAndVideoAndStayOnSite) {
    StartUrlOptions options;
    options.url = "http://example.com/";
    int32_t id = 0;
    ASSERT_EQ(AddStartUrl(engine_.get(), options, &id), fw::S_OK);
    ASSERT_GT(id, 0);

    fw::ComPtr<fw::IDizozizUrl> url;
    ASSERT_EQ(engine_->EditUrl(id, url.Receive()), fw::S_OK);
    std::string text;
    int32_t levels = 0, level = -1;
    url->get_url(&text);
    url->get_GrabLevels(&levels);
    url->get_Level(&level);
    EXPECT_EQ(text, "http://example.com/");
    EXPECT_EQ(levels, 2);
    EXPECT_EQ(level, 0);
    const std::vector<FilterView> expected = {
        {0, 0, 0, "", 1, 0},
        {fw::kFilterContentType, fw::kMatchBeginsWith, 0, "audio", 0, 0},
        {fw::kFilterContentType, fw::kMatchBeginsWith, 0, "video", 0, 0},
    };
    EXPECT_EQ(Filters(id), expected);

    fw::ComPtr<fw::IDizozizEnumUrl> roots;
    ASSERT_EQ(engine_->NewEnumChildren(0, 1, roots.Receive()), fw::S_OK);
    int32_t count = 0;
    roots->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(AddStartUrlTest, TypeListReplacesTheClassesAndCredentialsAreKept) {
    StartUrlOptions options;
    options.url = "http://example.com/files/";
    options.levels = -1;
    options.stay_on_site = false;
    options.stay_in_dir = true;
    options.only_types = "zip,pdf";
    options.user = "ann";
    options.password = "s3cret";
    options.notes = "nightly";
    int32_t id = 0;
    ASSERT_EQ(AddStartUrl(engine_.get(), options, &id), fw::S_OK);

    const std::vector<FilterView> expected = {
        {0, 0, 0, "", 0, 1},
        {fw::kFilterExtensions, fw::kMatchContains, 0, "zip,pdf", 0, 0},
    };
    EXPECT_EQ(Filters(id), expected);
    fw::ComPtr<fw::IDizozizUrl> url;
    ASSERT_EQ(engine_->EditUrl(id, url.Receive()), fw::S_OK);
    std::string user, password, notes;
    int32_t levels = 0;
    url->get_Username(&user);
    url->get_Password(&password);
    url->get_Notes(&notes);
    url->get_GrabLevels(&levels);
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(password, "s3cret");
    EXPECT_EQ(notes, "nightly");
    EXPECT_EQ(levels, -1);
}

// The credentials an address names are its own unless others are given;
// the engine stores the address without them, whoever hands it over.
TEST_F(AddStartUrlTest, CredentialsInTheAddressAreTakenUnlessOthersAreGiven) {
    struct Case {
        const char* text;
        const char* user;  // given besides the address
        const char* password;
        const char* stored;
        const char* stored_user;
        const char* stored_password;
    } cases[] = {
        {"ftp://anne:pw%21@files.example/pub/", "", "", "ftp://files.example/pub/", "anne", "pw!"},
        {"http://anne:pw@site.example/", "bob", "given", "http://site.example/", "bob", "given"},
        {"http://carl@other.example/", "", "", "http://other.example/", "carl", ""},
    };
    for (const Case& c : cases) {
        StartUrlOptions options;
        options.url = *CheckStartUrl(c.text, nullptr, &options.url_user, &options.url_password);
        options.user = c.user;
        options.password = c.password;
        int32_t id = 0;
        ASSERT_EQ(AddStartUrl(engine_.get(), options, &id), fw::S_OK) << c.text;
        fw::ComPtr<fw::IDizozizUrl> url;
        ASSERT_EQ(engine_->EditUrl(id, url.Receive()), fw::S_OK);
        std::string text, user, password;
        url->get_url(&text);
        url->get_Username(&user);
        url->get_Password(&password);
        EXPECT_EQ(text, c.stored) << c.text;
        EXPECT_EQ(user, c.stored_user) << c.text;
        EXPECT_EQ(password, c.stored_password) << c.text;
    }

    // An address handed to the engine as it is gets the same treatment.
    fw::ComPtr<fw::IDizozizUrl> raw;
    ASSERT_EQ(engine_->NewUrl(raw.Receive()), fw::S_OK);
    raw->put_url("HTTP://dora:pw@Raw.Example/Page");
    ASSERT_EQ(raw->Update(), fw::S_OK);
    int32_t id = 0;
    raw->get_id(&id);
    fw::ComPtr<fw::IDizozizUrl> stored;
    ASSERT_EQ(engine_->EditUrl(id, stored.Receive()), fw::S_OK);
    std::string text, user;
    stored->get_url(&text);
    stored->get_Username(&user);
    EXPECT_EQ(text, "http://raw.example/Page");
    EXPECT_EQ(user, "dora");
}

TEST_F(AddStartUrlTest, LinkCheckUrlsHaveTheirKindAndNoFiltersOfOurs) {
    StartUrlOptions options;
    options.url = "http://example.com/";
    options.link_check = true;
    options.only_types = "zip";  // not used for a link check
    int32_t id = 0;
    ASSERT_EQ(AddStartUrl(engine_.get(), options, &id), fw::S_OK);
    fw::ComPtr<fw::IDizozizUrl> url;
    ASSERT_EQ(engine_->EditUrl(id, url.Receive()), fw::S_OK);
    int32_t kind = 0;
    url->get_Html(&kind);
    EXPECT_EQ(kind, fw::kKindLinkCheck);
    EXPECT_TRUE(Filters(id).empty());
}

TEST_F(AddStartUrlTest, RefusedLevelsCreateNothing) {
    StartUrlOptions options;
    options.url = "http://example.com/";
    options.levels = -3;
    int32_t id = 0;
    EXPECT_EQ(AddStartUrl(engine_.get(), options, &id), fw::E_INVALIDARG);
    fw::ComPtr<fw::IDizozizEnumUrl> roots;
    ASSERT_EQ(engine_->NewEnumChildren(0, 1, roots.Receive()), fw::S_OK);
    int32_t count = -1;
    roots->get_Count(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace corvalin
