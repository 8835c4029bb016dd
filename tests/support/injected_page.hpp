// A page with markup that came from outside (a router's name, a DNS answer) and carries script:
// an inline <script> and an on…= handler. Under the program's page policy neither runs; the
// page's own script files report that they ran and what the policy refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/framework.hpp"

namespace vessa::test {

inline constexpr std::string_view kInjectedPageIndex = R"html(<!doctype html><html><head><meta charset="utf-8">
<script src="/guard.js"></script></head><body><p>Router: <b>home</b></p>
<script>window.__VESSA__.invoke("injected", { how: "inline" });</script>
<img src="/missing.png" onerror="window.__VESSA__.invoke('injected', { how: 'handler' })">
<script src="/late.js"></script></body></html>)html";

inline std::optional<platform::PageAsset> injected_page_asset(std::string_view path)
{
    if (path == "/index.html") {
        return platform::PageAsset{"text/html; charset=utf-8", std::string(kInjectedPageIndex)};
    }
    if (path == "/guard.js") {
        return platform::PageAsset{"text/javascript", "document.addEventListener('securitypolicyviolation', (e) => "
                                                      "window.__VESSA__.invoke('violation', { directive: e.violatedDirective }));"};
    }
    if (path == "/late.js") {
        return platform::PageAsset{"text/javascript", "window.__VESSA__.invoke('loaded', {});"};
    }
    return std::nullopt;
}

// What the page reported through its calls.
struct InjectedPageReport {
    std::vector<std::string> injected;    // arguments of calls made by the injected script
    std::vector<std::string> violations;  // directives the policy enforced
    bool loaded = false;                  // the page's own last script ran

    // Takes one call of the page and answers it.
    void record(const platform::Call& call)
    {
        const auto& args = *call.arguments;
        if (call.command == "injected") {
            injected.push_back(json::compact(args));
        } else if (call.command == "violation" && args.contains("directive") && args["directive"].is_string()) {
            violations.push_back(args["directive"].get<std::string>());
        } else if (call.command == "loaded") {
            loaded = true;
        }
        call.reply->resolve(nullptr);
    }

    // Both pieces of injected script have been refused (or, without a policy, have run) and the
    // page has loaded: nothing more is coming.
    bool settled() const { return loaded && (violations.size() >= 2 || injected.size() >= 2); }
};

} // namespace vessa::test
