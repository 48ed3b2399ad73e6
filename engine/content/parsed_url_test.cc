#include "engine/content/parsed_url.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fw {
namespace {

// Null-safe view of a getter result, so absent and empty stay distinct.
std::string Show(const char* text) { return text ? "\"" + std::string(text) + "\"" : "(null)"; }

std::string Resolve(const char* base, const char* link) {
    ParsedUrl b;
    b.Parse(base);
    ParsedUrl u;
    u.CopyFrom(b);
    u.ParseRelative(link);
    return Show(u.Text());
}

struct ParseCase {
    const char* input;
    UrlScheme scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;  // the getter's value ("/" when empty)
    const char* query;
    const char* fragment;
    const char* text;  // nullptr: not absolute
};

TEST(ParsedUrlTest, ParsesComponents) {
    using S = UrlScheme;
    const ParseCase cases[] = {
        {"http://h/a/b.html?x=1&y=2#f", S::Http, nullptr, nullptr, "h", -1, "/a/b.html",
         "?x=1&y=2", "#f", "http://h/a/b.html?x=1&y=2"},
        {"http://h:80", S::Http, nullptr, nullptr, "h", 80, "/", nullptr, nullptr,
         "http://h:80/"},
        {"https://www.Example.COM:8443/A/B?Q#F", S::Https, nullptr, nullptr, "www.Example.COM",
         8443, "/A/B", "?Q", "#F", "https://www.Example.COM:8443/A/B?Q"},
        {"http://joe-1:se-cret@host.org/x", S::Http, "joe-1", "se-cret", "host.org", -1, "/x",
         nullptr, nullptr, "http://joe-1:se-cret@host.org/x"},
        // A user word with a dot is no user word: the text scans as a host.
        {"http://jo.e:pw@h/x", S::Http, nullptr, nullptr, "jo.e", -1, "/pw@h/x", nullptr,
         nullptr, "http://jo.e/pw@h/x"},
        {"http://ho_st/x", S::Http, nullptr, nullptr, "ho", -1, "/_st/x", nullptr, nullptr,
         "http://ho/_st/x"},
        {"http://1.2.3.4:8080/x", S::Http, nullptr, nullptr, "1.2.3.4", 8080, "/x", nullptr,
         nullptr, "http://1.2.3.4:8080/x"},
        // No valid host: everything after "http:" is dropped.
        {"http://1.2.3/x", S::None, nullptr, nullptr, nullptr, -1, "/", nullptr, nullptr,
         nullptr},
        {"http://-a.b/x", S::None, nullptr, nullptr, nullptr, -1, "/", nullptr, nullptr, nullptr},
        {"http:page.htm", S::None, nullptr, nullptr, nullptr, -1, "/", nullptr, nullptr, nullptr},
        {"ftp://ftp.x.org/pub/", S::Ftp, nullptr, nullptr, "ftp.x.org", -1, "/pub/", nullptr,
         nullptr, "ftp://ftp.x.org/pub/"},
        {"http://h/a%20b/c%41", S::Http, nullptr, nullptr, "h", -1, "/a%20b/c%41", nullptr,
         nullptr, "http://h/a%20b/c%41"},
        // A "%" without two hex digits ends the token; the rest is relative.
        {"http://h/a/b%zz.htm", S::Http, nullptr, nullptr, "h", -1, "/a/zz.htm", nullptr,
         nullptr, "http://h/a/zz.htm"},
        {"http://h/x//a/./b/../c", S::Http, nullptr, nullptr, "h", -1, "/x/a/c", nullptr,
         nullptr, "http://h/x/a/c"},
        // "//" and a host name is a network-path reference even after a host.
        {"http://h//a/b", S::Http, nullptr, nullptr, "a", -1, "/b", nullptr, nullptr,
         "http://a/b"},
        {"http://h/p#frag ment", S::Http, nullptr, nullptr, "h", -1, "/p", nullptr,
         "#frag ment", "http://h/p"},
        {"http://h:99999999999/", S::Http, nullptr, nullptr, "h", 2147483647, "/", nullptr,
         nullptr, "http://h:2147483647/"},
        {"mailto:joe@example.com?subject=hi#x", S::Mailto, nullptr, nullptr, nullptr, -1,
         "joe@example.com?subject=hi#x", nullptr, nullptr,
         "mailto:joe@example.com?subject=hi#x"},
        {"Mailto:x@y", S::Mailto, nullptr, nullptr, nullptr, -1, "x@y", nullptr, nullptr,
         "mailto:x@y"},
        {"mailto:", S::Mailto, nullptr, nullptr, nullptr, -1, "/", nullptr, nullptr, nullptr},
        // Scheme words are case-sensitive: a path, a skipped colon, a path.
        {"MAILTO:x@y", S::None, nullptr, nullptr, nullptr, -1, "/x@y", nullptr, nullptr,
         nullptr},
        // ... or a network-path reference after the colon.
        {"HTTP://h/x", S::None, nullptr, nullptr, "h", -1, "/x", nullptr, nullptr, nullptr},
        {"news:comp.lang.c", S::News, nullptr, nullptr, nullptr, -1, "comp.lang.c", nullptr,
         nullptr, "news:comp.lang.c"},
        {"telnet:host", S::Telnet, nullptr, nullptr, nullptr, -1, "/host", nullptr, nullptr,
         "telnet:/host"},
        {"file:///C:/dir/./f.txt", S::File, nullptr, nullptr, nullptr, -1, "/C:/dir/f.txt",
         nullptr, nullptr, "file:/C:/dir/f.txt"},
        {"file:readme.txt", S::File, nullptr, nullptr, nullptr, -1, "readme.txt", nullptr,
         nullptr, "file:readme.txt"},
        {"page.htm", S::None, nullptr, nullptr, nullptr, -1, "/page.htm", nullptr, nullptr,
         nullptr},
        {"", S::None, nullptr, nullptr, nullptr, -1, "/", nullptr, nullptr, nullptr},
        // Line ends are skipped and end the token.
        {"http://h/a\nb", S::Http, nullptr, nullptr, "h", -1, "/b", nullptr, nullptr,
         "http://h/b"},
    };
    ParsedUrl url;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.input);
        url.Parse(c.input);
        EXPECT_EQ(url.scheme(), c.scheme);
        EXPECT_EQ(Show(url.user()), Show(c.user));
        EXPECT_EQ(Show(url.password()), Show(c.password));
        EXPECT_EQ(Show(url.host()), Show(c.host));
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(Show(url.path()), Show(c.path));
        EXPECT_EQ(Show(url.query()), Show(c.query));
        EXPECT_EQ(Show(url.fragment()), Show(c.fragment));
        EXPECT_EQ(Show(url.Text()), Show(c.text));
    }
}

TEST(ParsedUrlTest, ResolvesLinksAgainstABase) {
    const struct {
        const char* base;
        const char* link;
        const char* text;  // nullptr: not absolute
    } cases[] = {
        {"http://h/a/b/c.htm", "../x/y.htm", "http://h/a/x/y.htm"},
        {"http://h/a/b/c.htm", "d.htm", "http://h/a/b/d.htm"},
        {"http://h/a/b/c.htm", "./", "http://h/a/b/"},
        {"http://h/a/b/c.htm", "/root.htm", "http://h/root.htm"},
        {"http://h/a/b/c.htm", "/", "http://h/"},
        {"http://h/a/b/c.htm", "../../../../x", "http://h/x"},
        {"http://h/a/b/c.htm", "?q=1", "http://h/a/b/c.htm?q=1"},
        {"http://h/a/b/c.htm?old", "#top", "http://h/a/b/c.htm?old"},
        {"http://h/a/b/c.htm?old", "d.htm", "http://h/a/b/d.htm"},
        {"http://h/a/b/c.htm", "//other.org/p", "http://other.org/p"},
        {"http://h/a/b/c.htm", "https://s.org", "https://s.org/"},
        {"http://h/a/b/c.htm", "ftp://f.org/pub", "ftp://f.org/pub"},
        {"http://h/a/b/c.htm", "mailto:me@h", "mailto:me@h"},
        // "http:" and a relative path leaves an Http base as it was.
        {"http://h/a/b/c.htm", "http:rel.htm", "http://h/a/b/c.htm"},
        // A scheme scanned onto an Http base keeps the base's host.
        {"http://h/a/b/c.htm", "ftp:x", "ftp://h/a/b/c.htm"},
        {"http://h/a/b/c.htm", "javascript:window.open('p.htm')", "http://h/a/b/p.htm"},
        {"http://h/a/b/c.htm", "javascript:go(\"../q.htm\")", "http://h/a/q.htm"},
        {"http://h/a/b/c.htm", "javascript:go('p.htm", "http://h/a/b/p.htm"},
        {"http://h/a/b/c.htm", "JavaScript:go('p.htm')", "http://h/a/b/go('p.htm')"},
        {"http://h:8080/a/b.htm", "c.htm", "http://h:8080/a/c.htm"},
        {"http://h:8080/a/b.htm", "/c.htm", "http://h:8080/c.htm"},
        // A link that names a host names its port and user too.
        {"http://a:8080/p", "http://b/x", "http://b/x"},
        {"http://a:8080/p", "//b/x", "http://b/x"},
        {"http://a:8080/p", "http://b:81/x", "http://b:81/x"},
        {"http://us:pw@a/p", "x.htm", "http://us:pw@a/x.htm"},
        {"http://us:pw@a/p", "http://b/x", "http://b/x"},
        {"http://us:pw@a/p", "http://me:pw2@b/x", "http://me:pw2@b/x"},
        // A relative token replaces a File path without "/" entirely.
        {"file:readme.txt", "other.txt", "file:other.txt"},
        {"file:dir/readme.txt", "other.txt", "file:dir/other.txt"},
        {"file:/d/e/readme.txt", "../f.txt", "file:/d/f.txt"},
        // Without a base nothing is absolute.
        {"", "page.htm", nullptr},
        {"", "//h/x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        EXPECT_EQ(Resolve(c.base, c.link), Show(c.text));
    }
}

TEST(ParsedUrlTest, NormaliseDots) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/./c", "/a/b/c"},     {"/a/b/../c", "/a/c"},      {"/a/.../c", "/c"},
        {"/a/b/c/.../x", "/a/x"},   {"/a/b/..", "/a/b/.."},     {"/a/b/.", "/a/b/."},
        {"/../../x", "/x"},         {"//a///b//", "/a/b/"},     {"/a/.b/c", "/a/.b/c"},
        {"/a/b./c", "/a/b./c"},     {"/a/..b/c", "/a/..b/c"},   {"/a/b/../../../c", "/c"},
        {"a/../b", "/b"},           {"", ""},                   {"/", "/"},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        size_t len = NormaliseDots(buf, std::strlen(buf));
        EXPECT_EQ(std::string(buf, len), c.out) << c.in;
    }
}

TEST(ParsedUrlTest, ComponentsAreCutToCapacity) {
    ParsedUrl url;
    url.Parse("http://h");
    url.ParseRelative("/" + std::string(2099, 'p'));
    EXPECT_EQ(std::strlen(url.path()), ParsedUrl::kPathCapacity);
    EXPECT_EQ(std::strlen(url.Text()), ParsedUrl::kTextCapacity);
    url.SetPath(std::string(2100, 'p'));
    EXPECT_EQ(std::strlen(url.path()), ParsedUrl::kPathCapacity);

    url.Parse("http://" + std::string(200, 'h') + "/?" + std::string(3000, 'q'));
    EXPECT_EQ(std::strlen(url.host()), ParsedUrl::kHostCapacity);
    EXPECT_STREQ(url.path(), "/");
    // Only the first 2048 characters are scanned at all.
    EXPECT_EQ(std::strlen(url.query()), ParsedUrl::kTextCapacity - 7 - 200 - 1);

    url.Parse("http://" + std::string(70, 'u') + ":" + std::string(70, 'p') + "@h/#" +
              std::string(200, 'f'));
    EXPECT_EQ(std::strlen(url.user()), ParsedUrl::kUserCapacity);
    EXPECT_EQ(std::strlen(url.password()), ParsedUrl::kPasswordCapacity);
    EXPECT_EQ(std::strlen(url.fragment()), ParsedUrl::kFragmentCapacity);

    // A relative path appended to a long path stops at the capacity.
    ParsedUrl base;
    base.Parse("http://h");
    base.SetPath("/" + std::string(2040, 'a') + "/b");
    url.CopyFrom(base);
    url.ParseRelative("0123456789abcdef");
    EXPECT_EQ(std::strlen(url.path()), ParsedUrl::kPathCapacity);
    EXPECT_EQ(std::string(url.path()).substr(2042), "012345");
}

TEST(ParsedUrlTest, CopyFromCopiesEveryComponent) {
    ParsedUrl base;
    base.Parse("https://us:pw@h.org:444/a/b?q#f");
    ParsedUrl copy;
    copy.Parse("ftp://other/x");
    copy.CopyFrom(base);
    EXPECT_EQ(copy.scheme(), UrlScheme::Https);
    EXPECT_STREQ(copy.user(), "us");
    EXPECT_STREQ(copy.password(), "pw");
    EXPECT_STREQ(copy.host(), "h.org");
    EXPECT_EQ(copy.port(), 444);
    EXPECT_STREQ(copy.path(), "/a/b");
    EXPECT_STREQ(copy.query(), "?q");
    EXPECT_STREQ(copy.fragment(), "#f");
    EXPECT_STREQ(copy.Text(), "https://us:pw@h.org:444/a/b?q");

    // An opaque record stays as it was, an empty path stays empty.
    for (const char* text : {"mailto:a@b", "file:x.txt", "telnet:h", "news:"}) {
        base.Parse(text);
        copy.CopyFrom(base);
        EXPECT_EQ(Show(copy.Text()), Show(base.Text())) << text;
        EXPECT_STREQ(copy.path(), base.path()) << text;
    }

    // A record without a scheme copies as an empty one.
    base.Parse("page.htm");
    copy.CopyFrom(base);
    EXPECT_EQ(copy.scheme(), UrlScheme::None);
    EXPECT_STREQ(copy.path(), "/");

    copy.Parse("http://h/p");
    copy.CopyFrom(copy);
    EXPECT_STREQ(copy.Text(), "http://h/p");
}

TEST(ParsedUrlTest, TextFollowsEverySetter) {
    ParsedUrl url;
    url.Parse("http://h/p");
    EXPECT_STREQ(url.Text(), "http://h/p");
    url.SetQuery("?z");
    EXPECT_STREQ(url.Text(), "http://h/p?z");
    url.SetPath("q");
    EXPECT_STREQ(url.Text(), "http://h/q");
    url.SetPort("81");
    EXPECT_STREQ(url.Text(), "http://h:81/q");
    url.SetUserPassword("u1:p1@");
    EXPECT_EQ(url.Text(), nullptr);  // the host went with the user
    url.SetHost("g");
    EXPECT_STREQ(url.Text(), "http://u1:p1@g/");
    url.SetScheme(UrlScheme::Https);  // from Http: nothing else changes
    EXPECT_STREQ(url.Text(), "https://u1:p1@g/");
    url.SetScheme(UrlScheme::Ftp);
    url.SetScheme(UrlScheme::Http);  // from Ftp: starts over
    EXPECT_EQ(url.Text(), nullptr);
    EXPECT_EQ(url.host(), nullptr);
}

TEST(ParsedUrlTest, EachParseStartsFromTheInitialCondition) {
    // Texts that end inside another start condition must not leak it.
    ParsedUrl url;
    for (const char* unfinished : {"mailto:", "http:", "http://u1:p1@", "http://-x"}) {
        url.Parse(unfinished);
        url.Parse("h.htm");
        EXPECT_STREQ(url.path(), "/h.htm") << unfinished;
        EXPECT_EQ(url.host(), nullptr) << unfinished;
    }
}

}  // namespace
}  // namespace fw
