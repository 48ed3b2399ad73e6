// Taking the proxy from the user's default browser before a grab, when the
// program setting [Proxy] UseBrowsers is on.
//
// The default browser is what `xdg-settings get default-web-browser` names.
// Firefox keeps its proxy in prefs.js of its default profile
// (network.proxy.type, .http, .http_port), unless it is set to follow the
// system's; every other browser uses the system's, the http_proxy /
// HTTP_PROXY environment variables. The
// browser's settings are only read, afresh before every grab.
#pragma once

#include <string>
#include <string_view>

#include "engine/interface/fetchwell.h"

namespace corvalin {

enum class BrowserKind {
    kNone,     // no default browser could be found
    kFirefox,  // proxy from the default profile's prefs.js
    kSystem,   // any other browser: proxy from the environment
};

// Asks xdg-settings (found on PATH) for the default browser.
BrowserKind DetectDefaultBrowser();
// The kind of a desktop entry name ("firefox.desktop", "firefox-esr.desktop",
// "org.mozilla.firefox.desktop" are Firefox).
BrowserKind BrowserKindOf(std::string_view desktop_entry);

struct BrowserProxy {
    bool enabled = false;
    std::string host;
    int port = 0;

    // What the engine is told: a proxy only when enabled and a host is known.
    bool usable() const { return enabled && !host.empty(); }
};

// Firefox's prefs.js text: user_pref("network.proxy.type", n) enables the
// proxy when n is not 0 (automatic configuration too: without a host it is
// then switched off), "network.proxy.http" gives the host (blanks and double
// quotes stripped), "network.proxy.http_port" the port. The first line of
// each key counts. *type (optional) receives n, or -1 without the line.
BrowserProxy ReadFirefoxPrefs(std::string_view prefs_js, int* type = nullptr);

// Firefox's proxy type that means "use the system's proxy settings"; it is
// also Firefox's default, which prefs.js does not write down.
inline constexpr int kFirefoxSystemProxy = 5;

// The prefs.js of Firefox's default profile below `home` (regular, snap and
// flatpak installs): the profile profiles.ini names as the install's default,
// else the one marked Default=1, else the only one. Empty when none is found.
std::string FirefoxPrefsPath(const std::string& home);

// A proxy variable's text: "host:port", "http://host:port/" or
// "http://user:password@host:port". Enabled whenever it names a host; a
// missing port means 80.
BrowserProxy ReadProxyVariable(std::string_view text);

// The default browser's proxy, read now (nothing enabled for kNone).
BrowserProxy ReadBrowserProxy(BrowserKind kind);

// Writes the browser's proxy into the engine: with a usable proxy UseProxy 1,
// ProxyType 1 (HTTP), its host and port, no user name or password; otherwise
// UseProxy 0. The preferences object writes the proxy settings when it is
// released, before this returns.
fw::HRESULT ApplyBrowserProxy(fw::IDizoziz* engine, const BrowserProxy& proxy);

}  // namespace corvalin
