// fetchwell grabbing from the local test web server: mirror, list, refresh,
// link check, delete, export, search, Ctrl-C.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "platform/profile_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_web_server.h"
#include "tests/support/tls_front.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;
using fwtest::ReadFile;
using fwtest::WriteFile;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kInterrupted = 130;

class CliGrabTest : public CliTest {
protected:
    void SetUp() override {
        // A copy of the fixture site, so a test can change it between grabs.
        fs::copy(std::string(FW_SOURCE_DIR) + "/tests/fixtures/cli/site", site_.path(),
                 fs::copy_options::recursive);
        server_ = std::make_unique<fwtest::TestWebServer>(site_.path());
        // Audio, so the default exclusions have something to leave out.
        fwtest::Response song = fwtest::Response::Text("audio/mpeg", "ID3 not really a song");
        server_->Script("/song.mp3", song);
        ASSERT_TRUE(server_->Start());
        base_ = server_->BaseUrl() + "/";
        local_ = "127.0.0.1/";
    }

    // The TSV rows of `list`, keyed by URL: "status error file".
    std::map<std::string, std::string> Rows(const std::string& project) {
        const CliResult r = Run({"list", project, "--tsv"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::string> rows;
        for (const auto& line : Lines(r.out)) {
            std::vector<std::string> cells;
            size_t start = 0;
            for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
                cells.push_back(line.substr(start, tab - start));
            }
            cells.push_back(line.substr(start));
            if (cells.size() == 7) rows[cells[4]] = cells[2] + " " + cells[3] + " " + cells[5];
        }
        return rows;
    }

    CliResult Mirror(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"mirror", base_, "p.cvn"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }

    fwtest::TempDir site_;
    std::unique_ptr<fwtest::TestWebServer> server_;
    std::string base_;   // the site's start URL
    std::string local_;  // where the content directory keeps its files
};

TEST_F(CliGrabTest, MirrorCopiesTheSiteAndPrintsWhereTheCopyStarts) {
    const CliResult r = Mirror();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string start = Work("p/src/") + local_ + "index.html";
    EXPECT_EQ(r.out, start + "\n");
    // The copy browses by itself: links lead to the local files.
    const std::string page = ReadFile(start);
    for (const char* link : {"href=\"a.html\"", "href=\"b.html\"", "src=\"logo.png\"",
                             "href=\"style.css\"", "src=\"app.js\""}) {
        EXPECT_NE(page.find(link), std::string::npos) << link << "\n" << page;
    }
    EXPECT_NE(page.find("href=\"" + base_ + "song.mp3\""), std::string::npos) << page;
    // On a pipe every finished URL is a log line, then the summary.
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("\\d\\d:\\d\\d:\\d\\d ok   " + base_ + "a.html\n")))
        << r.err;
    EXPECT_NE(r.err.find(" 404  " + base_ + "missing.html (Not Found)\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("Finished in 0:0\\d: 8 fetched, 1 redirected, 1 failed, 1 skipped; "
                          "[0-9.]+ KB received\\.\nFailed: 404 Not Found \\(1\\)\n$")))
        << r.err;
}

TEST_F(CliGrabTest, MirrorWithoutAProjectNamesItAfterTheHost) {
    const CliResult r = Run({"mirror", base_, "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string name = "127.0.0.1_" + std::to_string(server_->port());
    EXPECT_EQ(r.out, Work(name + "/src/") + local_ + "index.html\n");
    EXPECT_TRUE(fs::exists(Work(name + ".cvn")));
    EXPECT_EQ(r.err, "");  // quiet
}

TEST_F(CliGrabTest, ListShowsTheTreeWithStatusErrorAndFile) {
    ASSERT_EQ(Mirror().exit_code, 0);
    const auto rows = Rows("p.cvn");
    const std::map<std::string, std::string> expected = {
        {base_, "71 0 " + local_ + "index.html"},
        {base_ + "a.html", "71 0 " + local_ + "a.html"},
        {base_ + "b.html", "71 0 " + local_ + "b.html"},
        {base_ + "missing.html", "71 404 " + local_ + "missing.html"},
        {base_ + "song.mp3", "0 0 "},                     // audio is left out by default
        {base_ + "app.js", "71 0 " + local_ + "app.js"},  // scripts are kept
        {base_ + "deep.html", "0 0 "},                    // beyond the two levels
    };
    for (const auto& [url, row] : expected) {
        ASSERT_TRUE(rows.count(url)) << url;
        EXPECT_EQ(rows.at(url), row) << url;
    }
    ASSERT_TRUE(rows.count(base_ + "dir"));
    EXPECT_EQ(rows.at(base_ + "dir").substr(0, 6), "71 301");

    CliResult r = Run({"list", "p.cvn", "--depth", "0"});
    EXPECT_EQ(r.out, "1  grabbed          " + base_ + "  " + local_ + "index.html\n");
    r = Run({"list", "p.cvn", base_ + "a.html"});  // a subtree, by address
    EXPECT_EQ(Lines(r.out)[0].find("grabbed"), Lines(r.out)[0].find("  ") + 2) << r.out;
    EXPECT_NE(r.out.find(base_ + "deep.html"), std::string::npos);
}

TEST_F(CliGrabTest, StartUrlOptionsShapeTheGrab) {
    ASSERT_EQ(Run({"mirror", base_, "all.cvn", "--exclude", "none"}).exit_code, 0);
    EXPECT_EQ(Rows("all.cvn").at(base_ + "song.mp3"), "71 0 " + local_ + "song.mp3");

    // One level: the start page and what it shows, none of the pages it links.
    ASSERT_EQ(Run({"mirror", base_, "one.cvn", "--levels", "1"}).exit_code, 0);
    const auto rows = Rows("one.cvn");
    EXPECT_EQ(rows.at(base_), "71 0 " + local_ + "index.html");
    EXPECT_EQ(rows.at(base_ + "logo.png"), "71 0 " + local_ + "logo.png");
    EXPECT_EQ(rows.at(base_ + "a.html"), "0 0 ");
}

// The start URL's directory and everything below it, nothing above or
// beside it; also when the site has a port and when the start URL names a
// page of the directory.
TEST_F(CliGrabTest, StayInDirTakesTheStartDirectoryAndBelow) {
    const fwtest::Response listing = fwtest::Response::Html(
        "<a href=\"a.pdf\">a</a> <a href=\"b.zip\">b</a> <a href=\"sub/deep/leaf.html\">leaf</a> "
        "<a href=\"../index.html\">up</a> <a href=\"/files-old/c.html\">beside</a>");
    server_->Script("/files/", listing);
    server_->Script("/files/index.html", listing);
    server_->Script("/files/a.pdf", fwtest::Response::Text("application/pdf", "%PDF a"));
    server_->Script("/files/b.zip", fwtest::Response::Text("application/zip", "PK b"));
    server_->Script("/files/sub/deep/leaf.html", fwtest::Response::Html("<p>leaf</p>"));
    server_->Script("/files-old/c.html", fwtest::Response::Html("<p>old</p>"));
    for (const std::string start : {"files/", "files/index.html"}) {
        const std::string project = start == "files/" ? "dir.cvn" : "page.cvn";
        const CliResult r =
            Run({"mirror", base_ + start, project, "--levels", "2", "--stay-in-dir"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto rows = Rows(project);
        for (const char* inside : {"files/a.pdf", "files/b.zip", "files/sub/deep/leaf.html"}) {
            ASSERT_TRUE(rows.count(base_ + inside)) << start << " " << inside;
            EXPECT_EQ(rows.at(base_ + inside).substr(0, 5), "71 0 ") << start << " " << inside;
        }
        for (const char* outside : {"index.html", "files-old/c.html"}) {
            ASSERT_TRUE(rows.count(base_ + outside)) << start << " " << outside;
            EXPECT_EQ(rows.at(base_ + outside), "0 0 ") << start << " " << outside;
        }
    }
}

TEST_F(CliGrabTest, MirrorAgainReusesTheStartUrlAndRefreshFetchesWhatChanged) {
    ASSERT_EQ(Mirror().exit_code, 0);
    // b.html changes on the server; everything else stays as it was.
    WriteFile(site_ / "b.html", "<html><body>A new needle.</body></html>");
    fs::last_write_time(site_ / "b.html", fs::file_time_type::clock::now() + std::chrono::hours(1));
    server_->ClearRequests();

    CliResult r = Mirror({"--refresh", "--levels", "5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + base_ +
                         " is already a start URL of this project; its stored settings are kept"),
              std::string::npos)
        << r.err;
    EXPECT_NE(ReadFile(Work("p/src/") + local_ + "b.html").find("A new needle."),
              std::string::npos);
    bool conditional = false;
    for (const auto& request : server_->Requests()) {
        if (request.path == "/logo.png") conditional = !request.Header("If-Modified-Since").empty();
    }
    EXPECT_TRUE(conditional);
    EXPECT_EQ(Run({"list", "p.cvn", "--depth", "0", "--tsv"}).out.find('\n'),
              Run({"list", "p.cvn", "--depth", "0", "--tsv"}).out.size() - 1);  // one start URL

    r = Run({"refresh", "p.cvn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "index.html\n");
}

TEST_F(CliGrabTest, PreviewTakesPagesOnly) {
    ASSERT_EQ(Run({"create", "p.cvn"}).exit_code, 0);
    ASSERT_EQ(Run({"add", "p.cvn", base_}).exit_code, 0);
    const CliResult r = Run({"preview", "p.cvn", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "index.html\n");
    const auto rows = Rows("p.cvn");
    EXPECT_EQ(rows.at(base_ + "a.html"), "71 0 " + local_ + "a.html");
    EXPECT_FALSE(fs::exists(Work("p/src/") + local_ + "logo.png"));
    EXPECT_FALSE(fs::exists(Work("p/src/") + local_ + "style.css"));
}

TEST_F(CliGrabTest, CheckPrintsBrokenLinksWithTheirPages) {
    // A new address becomes a link-check URL and is checked.
    ASSERT_EQ(Run({"create", "check.cvn"}).exit_code, 0);
    CliResult r = Run({"check", "check.cvn", base_});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, base_ + "missing.html  404 Not Found\n  linked from " + base_ + "\n");
    EXPECT_NE(r.err.find("1 broken link.\n"), std::string::npos) << r.err;
    // Checked again by id, nothing changed.
    EXPECT_EQ(Run({"check", "check.cvn", "1"}).out, r.out);

    // A grabbed site is not turned into a link check; its grab's findings show.
    ASSERT_EQ(Mirror().exit_code, 0);
    r = Run({"check", "p.cvn", base_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, base_ + "missing.html  404 Not Found\n  linked from " + base_ + "\n");
    EXPECT_NE(r.err.find("is a start URL grabbed as a site and is not checked again"),
              std::string::npos);
    r = Run({"grab", "p.cvn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "index.html\n");
    r = Run({"check", "p.cvn", base_ + "a.html"});
    EXPECT_EQ(r.exit_code, 1);
}

TEST_F(CliGrabTest, DeleteRemovesTheStartUrlAndCleanItsPages) {
    ASSERT_EQ(Mirror().exit_code, 0);
    const std::string content = Work("p/src/") + local_;
    CliResult r = Run({"delete", "p.cvn", base_ + "a.html"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is not a start URL; only start URLs can be deleted"), std::string::npos);
    EXPECT_TRUE(fs::exists(content + "a.html"));

    r = Run({"delete", "p.cvn", "1", "--clean"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(content + "index.html"));
    EXPECT_FALSE(fs::exists(content + "a.html"));
    EXPECT_EQ(Run({"list", "p.cvn"}).out, "");
}

TEST_F(CliGrabTest, ExportCopiesTheTreeOrOnePage) {
    ASSERT_EQ(Mirror().exit_code, 0);
    CliResult r = Run({"export", "p.cvn", "all"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Work("all/") + local_ + "index.html\n");
    for (const char* file :
         {"index.html", "a.html", "b.html", "logo.png", "style.css", "back.png"}) {
        EXPECT_EQ(ReadFile(Work("all/") + local_ + file), ReadFile(Work("p/src/") + local_ + file))
            << file;
    }

    r = Run({"export", "p.cvn", "one/", base_ + "a.html", "--page"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, Work("one/") + local_ + "a.html\n");
    EXPECT_TRUE(fs::exists(Work("one/") + local_ + "logo.png"));  // what the page shows
    EXPECT_FALSE(fs::exists(Work("one/") + local_ + "b.html"));

    r = Run({"export", "p.cvn", "none", base_ + "deep.html"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "fetchwell export: " + base_ +
                         "deep.html has not been grabbed; there is nothing to export\n");
}

TEST_F(CliGrabTest, ReplacementRulesRewriteThePagesAsTheyFinish) {
    ASSERT_EQ(Run({"create", "p.cvn"}).exit_code, 0);
    const std::vector<std::vector<std::string>> rules = {
        {"f", "<title>*</title>", "<title>Copy</title>"},
        {"F", "Copy", "Offline copy"},  // sees what the first rule wrote
        {"l", "needle", "pin"},
        {"F", "document", "DOC"},        // app.js has it: not a page
        {"F", "back.png", "front.png"},  // style.css has it: not a page
        {"t", "page", "never"},          // text rules leave pages alone
    };
    for (const auto& rule : rules) {
        ASSERT_EQ(Run({"rules", "p.cvn", "add", rule[0], rule[1], rule[2]}).exit_code, 0);
    }
    const CliResult r = Mirror();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string src = Work("p/src/") + local_;
    for (const char* page : {"index.html", "a.html", "b.html"}) {
        const std::string text = ReadFile(src + page);
        EXPECT_NE(text.find("<title>Offline copy</title>"), std::string::npos) << page << text;
        EXPECT_EQ(text.find("never"), std::string::npos) << page;
        EXPECT_EQ(text.back(), '\n') << page;
    }
    EXPECT_NE(ReadFile(src + "b.html").find("The haystack hides a pin here."), std::string::npos);
    // The rules run on the page whose links were already rewritten, and keep
    // that work: the song, not grabbed, is linked on the web.
    const std::string index = ReadFile(src + "index.html");
    EXPECT_NE(index.find("first page"), std::string::npos);
    EXPECT_NE(index.find("href=\"" + base_ + "song.mp3\""), std::string::npos) << index;
    EXPECT_EQ(ReadFile(src + "app.js"), ReadFile(site_ / "app.js"));
    EXPECT_EQ(ReadFile(src + "logo.png"), ReadFile(site_ / "logo.png"));
    EXPECT_NE(ReadFile(src + "style.css").find("back.png"), std::string::npos);
}

TEST_F(CliGrabTest, EveryGrabEndsWithTheContentsPageAndTheEdgeFiles) {
    ASSERT_EQ(Run({"create", "p.cvn"}).exit_code, 0);
    WriteFile(Work("p.cvn"), ReadFile(Work("p.cvn")) + "[CVN]\nUseEdgeFile=1\n");
    ASSERT_EQ(Run({"add", "p.cvn", base_, "--notes", "<title>Fixture & friends</title>"}).exit_code,
              0);
    ASSERT_EQ(Run({"add", "p.cvn", "http://127.0.0.1:1/closed"}).exit_code, 0);
    const CliResult r = Run({"grab", "p.cvn"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string page = ReadFile(Work("p/src/contents.htm"));
    // The program home's own templates, filled in with the project's name.
    EXPECT_NE(page.find("<title>p - offline copy</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<dt><a href=\"" + local_ +
                        "index.html\">Fixture &amp; friends</a></dt>\n"
                        "<dt><a href=\"http://127.0.0.1:1/closed\">http://127.0.0.1:1/closed</a>"
                        "</dt>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("</html>"), std::string::npos) << page;
    EXPECT_EQ(ReadFile(Work("p/src/edge.htm")), ReadFile(home_ / "edge/edge.htm"));
    EXPECT_NE(ReadFile(home_ / "edge/edge.htm").find("This page was not copied"),
              std::string::npos);
}

TEST_F(CliGrabTest, ExportBringsTheContentsPageOrAnIndexPageAndCanStartADisc) {
    ASSERT_EQ(Mirror().exit_code, 0);
    WriteFile(Work("p.cvn"), ReadFile(Work("p.cvn")) + "[CVN]\nUseEdgeFile=1\n");
    CliResult r = Run({"export", "p.cvn", "all", "--autorun"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(Work("all/contents.htm")), ReadFile(Work("p/src/contents.htm")));
    EXPECT_FALSE(fs::exists(Work("all/index.htm")));
    EXPECT_TRUE(fs::exists(Work("all/edge.htm")));
    EXPECT_EQ(ReadFile(Work("all/autorun.inf")), "[autorun]\nOPEN=autorun.exe contents.htm\n");
    EXPECT_TRUE(fs::exists(Work("all/autorun.sh")));

    r = Run({"export", "p.cvn", "one", base_ + "a.html"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(ReadFile(Work("one/index.htm")).find("href=\"" + local_ + "a.html\""),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Work("one/contents.htm")));
    EXPECT_FALSE(fs::exists(Work("one/autorun.inf")));

    // One URL's disc starts at its index page.
    r = Run({"export", "p.cvn", "pic", base_ + "logo.png", "--autorun"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(Work("pic/autorun.inf")), "[autorun]\nOPEN=autorun.exe index.htm\n");
}

// The engine answers "... is not available in this build" for members still
// being built; such a test waits for them rather than failing.
#define SKIP_WHEN_NOT_BUILT(result)                                                 \
    if ((result).err.find("is not available in this build") != std::string::npos) { \
        GTEST_SKIP() << (result).err;                                               \
    }

TEST_F(CliGrabTest, SearchFindsPagesByPattern) {
    ASSERT_EQ(Mirror().exit_code, 0);
    CliResult r = Run({"search", "p.cvn", "needle"});
    SKIP_WHEN_NOT_BUILT(r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, base_ + "b.html\n");
    r = Run({"search", "p.cvn", "needle", "--files"});
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "b.html\n");
    EXPECT_EQ(Run({"search", "p.cvn", "no such words"}).out, "");
}

TEST_F(CliGrabTest, IndexSearchQueriesOrReportsTheExpression) {
    ASSERT_EQ(Mirror().exit_code, 0);
    CliResult r = Run({"index-search", "p.cvn", "haystack AND needle"});
    SKIP_WHEN_NOT_BUILT(r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, base_ + "b.html\n");
    r = Run({"index-search", "p.cvn", "\"needle"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err,
              "fetchwell index-search: Quotes don't match. Use parenthesis around quotes "
              "within quotes.\n");
}

// Addresses as people write them: the scheme in capitals, a user and
// password, UTF-8 names, marks that may not stand in a request. Each is
// requested as RFC 3986 text, stored under a readable name, and the
// credentials go to the server and nowhere else.
// A site whose certificate is not trusted fails with the reason on the
// terminal; --no-check-certificate grabs it for that grab only, with one
// warning for the host however many of its URLs are fetched.
TEST_F(CliGrabTest, AnUntrustedCertificateFailsUnlessTheGrabAllowsIt) {
    fwtest::TestAuthority authority(work_ / "tls-");
    ASSERT_TRUE(authority.ok());
    const fwtest::CertificateFiles self = authority.Issue("self", {{"127.0.0.1"}, true});
    fwtest::TlsFront front(server_->port(), self.cert, self.key);
    ASSERT_TRUE(front.Start());
    const std::string start = front.BaseUrl() + "/";

    CliResult r = Run({"mirror", start, "p.cvn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(" 1010 " + start + " (certificate not trusted: self-signed)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Rows("p.cvn").at(start), "71 1010 ");
    EXPECT_EQ(server_->RequestCount(), 0u);

    r = Run({"grab", "p.cvn", "--no-check-certificate"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string warning = "warning: 127.0.0.1: certificate not trusted: self-signed; fetched "
                                "without verification, as untrusted certificates are allowed";
    const size_t first = r.err.find(warning);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
    const auto rows = Rows("p.cvn");
    EXPECT_EQ(rows.at(start).substr(0, 5), "71 0 ");
    EXPECT_EQ(rows.at(front.BaseUrl() + "/a.html").substr(0, 5), "71 0 ");
    EXPECT_EQ(Run({"prefs", "AllowUntrustedCertificates"}).out, "AllowUntrustedCertificates=0\n");
}

TEST_F(CliGrabTest, AddressesAsPeopleWriteThemAreFetchedAndStoredSoundly) {
    const std::string port = std::to_string(server_->port());
    server_->Script("/caf%C3%A9/men%C3%BC.html",
                    fwtest::Response::Html(
                        "<a href=\"d%C3%A9j%C3%A0.html\">escaped</a> "
                        "<a href=\"\xC3\xA9t\xC3\xA9.html\">raw</a> "
                        "<a href='manual.html\"x'>quote</a> "
                        "<a href=\"http://ann:Sekr3t@127.0.0.1:" + port + "/other.html\">other</a>"));
    for (const char* path : {"/caf%C3%A9/d%C3%A9j%C3%A0.html", "/caf%C3%A9/%C3%A9t%C3%A9.html",
                             "/caf%C3%A9/manual.html%22x", "/docs/a%3Eb%7Bc%7D.html",
                             "/other.html"}) {
        server_->Script(path, fwtest::Response::Html(std::string("<p>") + path + "</p>"));
    }
    const CliResult r = Run({"mirror", "HTTP://ann:Sekr3t@127.0.0.1:" + port +
                                           "/caf\xC3\xA9/men\xC3\xBC.html",
                             "p.cvn", "--levels", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string start = base_ + "caf\xC3\xA9/men\xC3\xBC.html";
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "men\xC3\xBC.html\n");

    const auto rows = Rows("p.cvn");
    const std::map<std::string, std::string> expected = {
        {start, "71 0 " + local_ + "men\xC3\xBC.html"},
        {base_ + "caf\xC3\xA9/d%C3%A9j%C3%A0.html", "71 0 " + local_ + "d\xC3\xA9j\xC3\xA0.html"},
        {base_ + "caf\xC3\xA9/\xC3\xA9t\xC3\xA9.html", "71 0 " + local_ + "\xC3\xA9t\xC3\xA9.html"},
        {base_ + "caf\xC3\xA9/manual.html\"x", "71 0 " + local_ + "index.html"},
        {base_ + "other.html", "71 0 " + local_ + "other.html"},
    };
    for (const auto& [url, row] : expected) {
        ASSERT_TRUE(rows.count(url)) << url << "\n" << Run({"list", "p.cvn", "--tsv"}).out;
        EXPECT_EQ(rows.at(url), row) << url;
    }
    // A start URL with marks a request may not hold.
    ASSERT_EQ(Run({"add", "p.cvn", base_ + "docs/a>b{c}.html"}).exit_code, 0);
    ASSERT_EQ(Run({"grab", "p.cvn", base_ + "docs/a>b{c}.html"}).exit_code, 0);
    EXPECT_EQ(Rows("p.cvn").at(base_ + "docs/a>b{c}.html"), "71 0 " + local_ + "index2.html");

    // The address's credentials went to its server, pre-emptively.
    bool authorised = false;
    for (const auto& request : server_->Requests()) {
        if (request.path == "/caf%C3%A9/men%C3%BC.html") {
            authorised = request.Header("Authorization") == "Basic YW5uOlNla3IzdA==";
        }
    }
    EXPECT_TRUE(authorised);
    // ... and to nothing else: not the listing, the log, the files or the pages.
    for (const std::string& text : {Run({"list", "p.cvn", "--tsv"}).out, r.err,
                                    ReadFile(home_ / "fetchwell.log"),
                                    ReadFile(Work("p/src/") + local_ + "men\xC3\xBC.html")}) {
        EXPECT_EQ(text.find("Sekr3t"), std::string::npos) << text;
        EXPECT_EQ(text.find("ann:"), std::string::npos) << text;
    }
    const std::string page = ReadFile(Work("p/src/") + local_ + "men\xC3\xBC.html");
    EXPECT_NE(page.find("href=\"other.html\""), std::string::npos) << page;
}

TEST_F(CliGrabTest, ImportedUrlsAreGrabbedWithTheRest) {
    ASSERT_EQ(Run({"create", "p.cvn"}).exit_code, 0);
    WriteFile(Work("urls.txt"), base_ + "b.html\n" + base_ + "dir/\n");
    ASSERT_EQ(Run({"import", "p.cvn", "urls.txt"}).exit_code, 0);
    const CliResult r = Run({"grab", "p.cvn", "--threads", "2", "--per-server", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              Work("p/src/") + local_ + "b.html\n" + Work("p/src/") + local_ + "index.html\n");
    // The limits were for that grab only.
    EXPECT_EQ(Run({"prefs", "MaxThreads", "MaxThreadsPerServer"}).out,
              "MaxThreads=8\nMaxThreadsPerServer=2\n");
}

class CliStopTest : public CliGrabTest {
protected:
    void SetUp() override {
        CliGrabTest::SetUp();
        // b.html answers only after a long pause, so the grab is still
        // running when the test interrupts it (once dir/ is in).
        fwtest::Response slow = fwtest::Response::Html("<html><body>late</body></html>");
        slow.delay = seconds(20);
        server_->Script("/b.html", slow);
    }
};

TEST_F(CliStopTest, FirstCtrlCStopsCleanlyAndTheFetchedPagesAreFinished) {
    CliProcess mirror(home_.path(), work_.path());
    ASSERT_TRUE(mirror.Start({"mirror", base_, "p.cvn", "--threads", "3"}));
    ASSERT_TRUE(mirror.WaitForError("ok   " + base_ + "dir/", seconds(20)));
    mirror.Signal(SIGINT);
    const CliResult r = mirror.Finish(seconds(15));  // well before the slow answer
    EXPECT_EQ(r.exit_code, kInterrupted) << r.err;
    EXPECT_NE(r.err.find("Stopping... (the pages fetched so far are being finished; press "
                         "Ctrl-C again to abort)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Stopped after 0:"), std::string::npos) << r.err;
    // The offline copy that was made is usable: its start page is fixed.
    EXPECT_EQ(r.out, Work("p/src/") + local_ + "index.html\n");
    EXPECT_EQ(Rows("p.cvn").at(base_).substr(0, 5), "71 0 ");
    EXPECT_NE(ReadFile(Work("p/src/") + local_ + "index.html").find("href=\"a.html\""),
              std::string::npos);
    EXPECT_EQ(Run({"prefs", "MaxThreads"}).out, "MaxThreads=8\n");
}

TEST_F(CliStopTest, SecondCtrlCAbortsAndPutsTheLimitsBack) {
    // A stop cancels every fetch at once, so it may finish before a second
    // Ctrl-C lands; such a round proves nothing about aborting and is tried
    // again with a fresh project.
    bool aborted = false;
    for (int round = 0; round < 10 && !aborted; ++round) {
        const std::string project = "p" + std::to_string(round) + ".cvn";
        CliProcess mirror(home_.path(), work_.path());
        ASSERT_TRUE(mirror.Start({"mirror", base_, project, "--threads", "3"}));
        ASSERT_TRUE(mirror.WaitForError("ok   " + base_ + "dir/", seconds(20)));
        mirror.Signal(SIGINT);
        ASSERT_TRUE(mirror.WaitForError("Stopping...", seconds(10)));
        mirror.Signal(SIGINT);
        const CliResult r = mirror.Finish(seconds(10));
        EXPECT_EQ(r.exit_code, kInterrupted) << r.err;
        aborted = r.err.find("fetchwell: aborted\n") != std::string::npos;
        EXPECT_EQ(Run({"prefs", "MaxThreads"}).out, "MaxThreads=8\n");
    }
    EXPECT_TRUE(aborted) << "no second Ctrl-C arrived while the grab was stopping";
}

// The thread options belong to the grab alone: the shared settings never see
// them, neither while it runs nor after it is killed.
TEST_F(CliStopTest, ThreadOptionsNeverReachTheSharedSettings) {
    CliProcess mirror(home_.path(), work_.path());
    ASSERT_TRUE(mirror.Start({"mirror", base_, "p.cvn", "--threads", "3", "--per-server", "3"}));
    ASSERT_TRUE(mirror.WaitForError("ok   " + base_ + "dir/", seconds(20)));
    EXPECT_EQ(Run({"prefs", "MaxThreads", "MaxThreadsPerServer"}).out,
              "MaxThreads=8\nMaxThreadsPerServer=2\n");
    mirror.Signal(SIGKILL);
    mirror.Finish(seconds(10));
    EXPECT_EQ(Run({"prefs", "MaxThreads", "MaxThreadsPerServer"}).out,
              "MaxThreads=8\nMaxThreadsPerServer=2\n");
}

// Killed in the middle, a mirror goes on where it stopped: what it had
// finished (and committed, at most a commit interval before the kill) is not
// asked for again, what it had left is fetched, and the copy is complete.
TEST_F(CliStopTest, AKilledMirrorGoesOnWhereItStopped) {
    platform::ProfileFile(home_ / "corvalin.ini").WriteString("Data", "CommitInterval", "100");
    CliProcess mirror(home_.path(), work_.path());
    ASSERT_TRUE(mirror.Start({"mirror", base_, "p.cvn", "--threads", "3"}));
    ASSERT_TRUE(mirror.WaitForError("ok   " + base_ + "dir/", seconds(20)));
    // The commit interval is the subject here: let one pass.
    std::this_thread::sleep_for(milliseconds(400));
    mirror.Signal(SIGKILL);
    mirror.Finish(seconds(10));

    EXPECT_EQ(Rows("p.cvn").at(base_ + "dir/").substr(0, 3), "71 ");
    server_->Script("/b.html", fwtest::Response::Html("<html><body>in time</body></html>"));
    server_->ClearRequests();
    const CliResult r = Run({"grab", "p.cvn"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Resuming: "), std::string::npos) << r.err;
    for (const fwtest::Request& request : server_->Requests()) {
        EXPECT_NE(request.path, "/") << "asked again";
        EXPECT_NE(request.path, "/dir/") << "asked again";
    }
    EXPECT_EQ(Rows("p.cvn").at(base_ + "b.html").substr(0, 5), "71 0 ");
    EXPECT_NE(ReadFile(Work("p/src/") + local_ + "index.html").find("href=\"b.html\""),
              std::string::npos);

    // Nothing is left, so the next grab starts over.
    EXPECT_EQ(Run({"grab", "p.cvn"}).err.find("Resuming"), std::string::npos);
}

TEST_F(CliStopTest, AProjectInUseByAGrabCannotBeOpenedElsewhere) {
    CliProcess mirror(home_.path(), work_.path());
    ASSERT_TRUE(mirror.Start({"mirror", base_, "p.cvn"}));
    ASSERT_TRUE(mirror.WaitForError("ok   " + base_ + "dir/", seconds(20)));
    const CliResult r = Run({"list", "p.cvn"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err, "fetchwell list: Could not open document: " + Work("p.cvn") +
                         " (the project is in use by another program)\n");
    mirror.Signal(SIGTERM);
    EXPECT_EQ(mirror.Finish(seconds(15)).exit_code, 128 + SIGTERM);
}

}  // namespace
}  // namespace clitest
