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
        // Scheme and host are case-insensitive; the path is not.
        {"https://www.Example.COM:8443/A/B?Q#F", S::Https, nullptr, nullptr, "www.example.com",
         8443, "/A/B", "?Q", "#F", "https://www.example.com:8443/A/B?Q"},
        // User and password are components, never part of the text.
        {"http://joe-1:se-cret@host.org/x", S::Http, "joe-1", "se-cret", "host.org", -1, "/x",
         nullptr, nullptr, "http://host.org/x"},
        {"http://jo.e:p;w@h/x", S::Http, "jo.e", "p;w", "h", -1, "/x", nullptr, nullptr,
         "http://h/x"},
        {"ftp://anne@h/pub", S::Ftp, "anne", nullptr, "h", -1, "/pub", nullptr, nullptr,
         "ftp://h/pub"},
        {"http://a%40b:p%3A:s@h:8/", S::Http, "a%40b", "p%3A:s", "h", 8, "/", nullptr, nullptr,
         "http://h:8/"},
        // UTF-8 names: the host in its ASCII form, path and query as written.
        {"http://B\xC3\xBC" "cher.Example/caf\xC3\xA9/men\xC3\xBC.html?q=gr\xC3\xBC\xC3\x9F"
         "e#s\xC3\xA9/x",
         S::Http, nullptr, nullptr, "xn--bcher-kva.example", -1, "/caf\xC3\xA9/men\xC3\xBC.html",
         "?q=gr\xC3\xBC\xC3\x9F" "e", "#s\xC3\xA9/x",
         "http://xn--bcher-kva.example/caf\xC3\xA9/men\xC3\xBC.html?q=gr\xC3\xBC\xC3\x9F" "e"},
        // A byte that starts no UTF-8 character ends the token like any
        // unknown character.
        {"http://h/a\xFF\xFE" "b.htm", S::Http, nullptr, nullptr, "h", -1, "/b.htm", nullptr,
         nullptr, "http://h/b.htm"},
        // Marks that may not stand in a request stay part of the name.
        {"http://h/docs/manual.html\"x", S::Http, nullptr, nullptr, "h", -1,
         "/docs/manual.html\"x", nullptr, nullptr, "http://h/docs/manual.html\"x"},
        {"http://h/a<b>{c}|d^e`f\\g?x=<y>", S::Http, nullptr, nullptr, "h", -1,
         "/a<b>{c}|d^e`f\\g", "?x=<y>", nullptr, "http://h/a<b>{c}|d^e`f\\g?x=<y>"},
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
        {"MAILTO:x@y", S::Mailto, nullptr, nullptr, nullptr, -1, "x@y", nullptr, nullptr,
         "mailto:x@y"},
        {"HTTP://H/x", S::Http, nullptr, nullptr, "h", -1, "/x", nullptr, nullptr, "http://h/x"},
        {"FtP://Files.ORG/Pub", S::Ftp, nullptr, nullptr, "files.org", -1, "/Pub", nullptr,
         nullptr, "ftp://files.org/Pub"},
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
        {"http://us:pw@a/p", "x.htm", "http://a/x.htm"},
        {"http://us:pw@a/p", "http://b/x", "http://b/x"},
        {"http://us:pw@a/p", "http://me:pw2@b/x", "http://b/x"},
        {"http://h/a/b/c.htm", "HTTPS://Other.Org/p", "https://other.org/p"},
        {"http://h/a/b/c.htm", "d\xC3\xA9j\xC3\xA0.htm#\xC3\xA9t\xC3\xA9/2",
         "http://h/a/b/d\xC3\xA9j\xC3\xA0.htm"},
        {"http://h/a/b/c.htm", "page.htm#sec/2&x", "http://h/a/b/page.htm"},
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
    EXPECT_STREQ(copy.Text(), "https://h.org:444/a/b?q");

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
    url.SetHost("G");
    EXPECT_STREQ(url.Text(), "http://g/");
    EXPECT_STREQ(url.user(), "u1");
    url.SetScheme(UrlScheme::Https);  // from Http: nothing else changes
    EXPECT_STREQ(url.Text(), "https://g/");
    EXPECT_STREQ(url.password(), "p1");
    url.SetScheme(UrlScheme::Ftp);
    url.SetScheme(UrlScheme::Http);  // from Ftp: starts over
    EXPECT_EQ(url.Text(), nullptr);
    EXPECT_EQ(url.host(), nullptr);
}

// A host in UTF-8 letters is stored in its ASCII form, so both spellings
// name one URL; a name that has no ASCII form is no host.
TEST(ParsedUrlTest, InternationalHostNamesTakeTheirAsciiForm) {
    const struct {
        const char* input;
        const char* host;  // nullptr: no host
    } cases[] = {
        {"http://m\xC3\xBCnchen.de/", "xn--mnchen-3ya.de"},
        {"http://M\xC3\x9CNCHEN.DE/", "xn--mnchen-3ya.de"},
        {"http://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
        {"http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
         "xn--r8jz45g.xn--zckzah"},
        {"http://a.\xC3\xA9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.org/",
         nullptr},  // a label over 63 letters
    };
    ParsedUrl url;
    for (const auto& c : cases) {
        url.Parse(c.input);
        EXPECT_EQ(Show(url.host()), Show(c.host)) << c.input;
    }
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
