#include "engine/content/web_address.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(WebAddressTest, AddressesInProseAndMailLeaveTheirDelimitersOut) {
    struct Case {
        const char* text;
        std::vector<std::string_view> found;
    } cases[] = {
        {"see <http://h/docs/manual.html>, and", {"http://h/docs/manual.html"}},
        {"write to \"http://h/contact.html\".", {"http://h/contact.html"}},
        {"(see http://h/a.html) or http://h/b.html; http://h/c.html: http://h/d.html!",
         {"http://h/a.html", "http://h/b.html", "http://h/c.html", "http://h/d.html"}},
        {"http://h/q?x=1. Next", {"http://h/q?x=1"}},
        {"'https://h/x'?", {"https://h/x"}},
        // A ")" the address opened stays.
        {"at http://en.example/wiki/Foo_(bar).", {"http://en.example/wiki/Foo_(bar)"}},
        {"HTTP://H/up and Ftp://f/pub", {"HTTP://H/up", "Ftp://f/pub"}},
        {"<a href=\"http://h/x\">", {"http://h/x"}},
        {"tab\thttp://h/t\tend\r\nftp://f/\n", {"http://h/t", "ftp://f/"}},
        {"only http:// and http://. here", {}},
        {"nothing at all", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressesInText(c.text), c.found) << c.text;
}

TEST(WebAddressTest, StoredFormAndTheCredentialsItNamed) {
    struct Case {
        const char* text;
        const char* url;  // nullptr: no web address
        const char* user;
        const char* password;
    } cases[] = {
        {"HTTP://Example.ORG/Dir/", "http://example.org/Dir/", "", ""},
        {"ftp://anne:s%40cret@files.example/pub/x", "ftp://files.example/pub/x", "anne", "s@cret"},
        {"http://bob@h/", "http://h/", "bob", ""},
        {"https://caf\xC3\xA9.example/men\xC3\xBC", "https://xn--caf-dma.example/men\xC3\xBC", "", ""},
        {"mailto:a@b", nullptr, "", ""},
        {"relative.html", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<WebAddress> address = StoredAddress(c.text);
        ASSERT_EQ(address.has_value(), c.url != nullptr) << c.text;
        if (!address) continue;
        EXPECT_EQ(address->url, c.url);
        EXPECT_EQ(address->user, c.user) << c.text;
        EXPECT_EQ(address->password, c.password) << c.text;
    }
}

}  // namespace
}  // namespace fw
