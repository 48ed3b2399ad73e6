// Adding a start URL to the open project: the URL, its levels, its filters
// and its credentials, stored with one Update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/fetchwell.h"

namespace corvalin {

// The four media classes a start URL can exclude (filters of type 77 that
// discard content types beginning with the class word).
inline constexpr const char* kMediaClasses[] = {"application", "audio", "video", "image"};

struct StartUrlOptions {
    std::string url;     // as CheckStartUrl returned it
    int32_t levels = 2;  // 1 or more; -1 for all levels
    bool stay_on_site = true;
    bool stay_in_dir = false;
    std::vector<std::string> excluded_classes = {"audio", "video"};  // words of kMediaClasses
    // A normalised list of file types ("zip,pdf"); when not empty only these
    // are downloaded and no media class is excluded.
    std::string only_types;
    std::string user;
    std::string password;
    // The user and password the address named ("ftp://user:pass@host/"), as
    // CheckStartUrl gave them: the credentials when user and password are
    // both empty.
    std::string url_user;
    std::string url_password;
    std::string notes;
    // A link-check URL: its links are checked and nothing is kept. The
    // engine gives it its own filters when it is checked, so the filter
    // options above are not used.
    bool link_check = false;
};

// Checks a start URL as the URL wizard does: scheme http, https or ftp
// (any letter case), "://" and a host, an optional numeric port, no blanks or
// control characters. Returns the text to store, or nullopt with *why naming
// the problem. The text to store has its scheme and host in lower case, an
// address of scheme and host alone gains its "/" (put before any "?" or
// "#"), and a user and password in it are taken out, into *user and
// *password (percent-escapes decoded) when those are given: the text is
// shown, logged and written into pages, which must never show them.
std::optional<std::string> CheckStartUrl(std::string_view text, std::string* why,
                                         std::string* user = nullptr,
                                         std::string* password = nullptr);

// A list of file types split at commas, each piece trimmed of blanks, tabs
// and line ends, empty pieces dropped, joined with "," ("zip, ,pdf " ->
// "zip,pdf").
std::string NormaliseTypeList(std::string_view text);

// True for a word of kMediaClasses.
bool IsMediaClass(std::string_view word);

// Creates the start URL in the open project: NewUrl; Html (6, for a
// link-check URL only); url; GrabLevels; Notes (when any); credentials (the
// options' own, else the URL's); Update; id. Then, except for a link check,
// its filters through a FilterSetEditor: the excluded classes (or the type
// list) and the stay flags, saved with a second Update. Returns the first
// failing result; the URL exists once the first Update ran, so a failure
// while saving its filters leaves it without them.
fw::HRESULT AddStartUrl(fw::IDizoziz* engine, const StartUrlOptions& options, int32_t* id);

}  // namespace corvalin
