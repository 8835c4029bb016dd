#include "core/censorship/control_sites.hpp"

#include <algorithm>
#include <array>

namespace vessa::censorship {

namespace control_sites_detail {

struct DomesticControls {
    std::string_view country;
    std::array<std::string_view, 5> sites;
};

constexpr std::array<DomesticControls, 5> kDomestic = {{
    // video sharing, online shop, classifieds, state news agency, card-payment network
    {"IR", {"aparat.com", "digikala.com", "divar.ir", "irna.ir", "shaparak.ir"}},
    // search, marketplace, portal, microblogging, railway tickets
    {"CN", {"baidu.com", "taobao.com", "qq.com", "weibo.com", "12306.cn"}},
    // social network, government services, mail portal, marketplace, bank
    {"RU", {"vk.com", "gosuslugi.ru", "mail.ru", "ozon.ru", "sberbank.ru"}},
    // state newspaper, encyclopedia, telecommunications operator, youth newspaper, radio station
    {"CU", {"granma.cu", "ecured.cu", "etecsa.cu", "juventudrebelde.cu", "radioreloj.cu"}},
    // state news portal, news portal, mobile operator, foreign ministry, business portal
    {"TM", {"turkmenistan.gov.tm", "orient.tm", "tmcell.tm", "mfa.gov.tm", "business.com.tm"}},
}};

// A search engine, a public resolver's address (which also answers HTTPS), an operating-system
// vendor, a computer and phone maker, a code-hosting site.
constexpr std::array<std::string_view, 5> kInternational = {
    "google.com", "1.1.1.1", "microsoft.com", "apple.com", "github.com"};

bool same_code(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

} // namespace control_sites_detail

using namespace control_sites_detail;

Controls control_sites(std::string_view country)
{
    Controls controls;
    for (const auto& entry : kDomestic) {
        if (same_code(entry.country, country)) {
            controls.domestic.assign(entry.sites.begin(), entry.sites.end());
            break;
        }
    }
    controls.international.assign(kInternational.begin(), kInternational.end());
    return controls;
}

bool site_reached(const SiteReport& report)
{
    return report.tcp && report.tcp->ok && ((report.tls && report.tls->ok) || report.http);
}

bool majority_reached(std::span<const SiteReport> reports)
{
    if (reports.empty()) {
        return false;
    }
    const auto reached = static_cast<std::size_t>(std::ranges::count_if(reports, site_reached));
    return 2 * reached > reports.size() - 1;
}

} // namespace vessa::censorship
