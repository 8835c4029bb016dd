// The starter lists' data. Each list is the country's own sites in an order of their own, then the
// common tail (the IR list also names the program's own web host after it).
#include "core/censorship/starter_site_table.hpp"

#include <iterator>

namespace vessa::censorship {

namespace {

#define COMMON_TAIL \
    {"tavrin.com", SiteCategory::tavrin}, \
    {"kestrelin.com", SiteCategory::tavrin}, \
    {"duolingo.com", SiteCategory::cdn}, \
    {"speed.cloudflare.com", SiteCategory::cdn}, \
    {"akamai.com", SiteCategory::cdn, true}, \
    {"fastly.com", SiteCategory::cdn, true}, \
    {"cloudflare.com", SiteCategory::cdn}, \
    {"gstatic.com", SiteCategory::cdn, true}, \
    {"bunny.net", SiteCategory::cdn, true}, \
    {"cdn77.com", SiteCategory::cdn, true}, \
    {"imperva.com", SiteCategory::cdn, true}, \
    {"arvancloud.ir", SiteCategory::cdn, true},

constexpr Entry kListIr[] = {
    {"instagram.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"youtube.com", SiteCategory::video},
    {"digikala.com", SiteCategory::domestic},
    {"x.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"google.com", SiteCategory::search},
    {"radiofarda.com", SiteCategory::news},
    {"aparat.com", SiteCategory::domestic},
    {"facebook.com", SiteCategory::social},
    {"signal.org", SiteCategory::messaging},
    {"iranintl.com", SiteCategory::news},
    {"chatgpt.com", SiteCategory::sanctions},
    {"divar.ir", SiteCategory::domestic},
    {"spotify.com", SiteCategory::sanctions},
    {"github.com", SiteCategory::developer},
    {"irna.ir", SiteCategory::domestic},
    {"netflix.com", SiteCategory::sanctions},
    {"docker.com", SiteCategory::developer},
    {"shaparak.ir", SiteCategory::domestic},
    {"paypal.com", SiteCategory::sanctions},
    {"varzesh3.com", SiteCategory::domestic},
    COMMON_TAIL
    {"vessa.app", SiteCategory::tavrin},
};
static_assert(std::size(kListIr) == 35);

constexpr Entry kListCn[] = {
    {"google.com", SiteCategory::search},
    {"facebook.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"baidu.com", SiteCategory::domestic},
    {"x.com", SiteCategory::social},
    {"line.me", SiteCategory::messaging},
    {"nytimes.com", SiteCategory::news},
    {"taobao.com", SiteCategory::domestic},
    {"threads.net", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"reuters.com", SiteCategory::news},
    {"github.com", SiteCategory::developer},
    {"qq.com", SiteCategory::domestic},
    COMMON_TAIL
};
static_assert(std::size(kListCn) == 25);

constexpr Entry kListRu[] = {
    {"instagram.com", SiteCategory::social},
    {"facebook.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"vk.com", SiteCategory::domestic},
    {"x.com", SiteCategory::social},
    {"linkedin.com", SiteCategory::social},
    {"signal.org", SiteCategory::messaging},
    {"meduza.io", SiteCategory::news},
    {"yandex.ru", SiteCategory::domestic},
    {"whatsapp.com", SiteCategory::messaging},
    {"gosuslugi.ru", SiteCategory::domestic},
    COMMON_TAIL
};
static_assert(std::size(kListRu) == 23);

constexpr Entry kListTr[] = {
    {"x.com", SiteCategory::social},
    {"wikipedia.org", SiteCategory::other},
    {"youtube.com", SiteCategory::video},
    {"instagram.com", SiteCategory::social},
    {"bianet.org", SiteCategory::news},
    {"nordvpn.com", SiteCategory::vpn},
    {"facebook.com", SiteCategory::social},
    {"signal.org", SiteCategory::messaging},
    {"archive.org", SiteCategory::other},
    {"eksisozluk.com", SiteCategory::social},
    {"sozcu.com.tr", SiteCategory::news},
    {"github.com", SiteCategory::developer},
    {"t24.com.tr", SiteCategory::news},
    {"imgur.com", SiteCategory::other},
    {"pastebin.com", SiteCategory::other},
    {"wattpad.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListTr) == 28);

constexpr Entry kListPk[] = {
    {"x.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"tiktok.com", SiteCategory::social},
    {"instagram.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"reddit.com", SiteCategory::social},
    {"dailymotion.com", SiteCategory::video},
    {"bigo.tv", SiteCategory::social},
    {"wikipedia.org", SiteCategory::other},
    {"scribd.com", SiteCategory::other},
    {"patreon.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListPk) == 25);

constexpr Entry kListIn[] = {
    {"x.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"youtube.com", SiteCategory::video},
    {"telegram.org", SiteCategory::messaging},
    {"google.com", SiteCategory::search},
    {"signal.org", SiteCategory::messaging},
    {"hotstar.com", SiteCategory::video},
    {"zoom.us", SiteCategory::messaging},
    {"mega.nz", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListIn) == 21);

constexpr Entry kListBd[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"youtube.com", SiteCategory::video},
    {"messenger.com", SiteCategory::messaging},
    {"instagram.com", SiteCategory::social},
    {"tiktok.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"imo.im", SiteCategory::messaging},
    {"linkedin.com", SiteCategory::social},
    {"wikipedia.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListBd) == 23);

constexpr Entry kListMm[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"instagram.com", SiteCategory::social},
    {"signal.org", SiteCategory::messaging},
    {"wikipedia.org", SiteCategory::other},
    {"gofundme.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListMm) == 19);

constexpr Entry kListVn[] = {
    {"facebook.com", SiteCategory::social},
    {"rfa.org", SiteCategory::news},
    {"telegram.org", SiteCategory::messaging},
    {"thediplomat.com", SiteCategory::news},
    {"gitlab.com", SiteCategory::developer},
    {"voatiengviet.com", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListVn) == 18);

constexpr Entry kListTh[] = {
    {"facebook.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"prachatai.com", SiteCategory::news},
    {"x.com", SiteCategory::social},
    {"expressvpn.com", SiteCategory::vpn},
    {"change.org", SiteCategory::other},
    {"ilaw.or.th", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListTh) == 19);

constexpr Entry kListId[] = {
    {"x.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"google.com", SiteCategory::search},
    {"reddit.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"vimeo.com", SiteCategory::video},
    {"steampowered.com", SiteCategory::developer},
    {"whatsapp.com", SiteCategory::messaging},
    {"duckduckgo.com", SiteCategory::search},
    {"tumblr.com", SiteCategory::social},
    {"epicgames.com", SiteCategory::developer},
    {"paypal.com", SiteCategory::other},
    {"mediafire.com", SiteCategory::other},
    {"dropbox.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListId) == 26);

constexpr Entry kListMy[] = {
    {"facebook.com", SiteCategory::social},
    {"malaysiakini.com", SiteCategory::news},
    {"youtube.com", SiteCategory::video},
    {"x.com", SiteCategory::social},
    {"sarawakreport.org", SiteCategory::news},
    {"tiktok.com", SiteCategory::social},
    {"twitch.tv", SiteCategory::video},
    {"instagram.com", SiteCategory::social},
    {"freemalaysiatoday.com", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListMy) == 21);

constexpr Entry kListSa[] = {
    {"x.com", SiteCategory::social},
    {"aljazeera.net", SiteCategory::news},
    {"whatsapp.com", SiteCategory::messaging},
    {"hrw.org", SiteCategory::news},
    {"windscribe.com", SiteCategory::vpn},
    {"arabi21.com", SiteCategory::news},
    {"alqst.org", SiteCategory::news},
    {"middleeasteye.net", SiteCategory::news},
    {"wikipedia.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListSa) == 21);

constexpr Entry kListAe[] = {
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"aljazeera.net", SiteCategory::news},
    {"skype.com", SiteCategory::messaging},
    {"theguardian.com", SiteCategory::news},
    {"discord.com", SiteCategory::messaging},
    {"middleeasteye.net", SiteCategory::news},
    {"alaraby.co.uk", SiteCategory::news},
    {"wikipedia.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListAe) == 21);

constexpr Entry kListEg[] = {
    {"facebook.com", SiteCategory::social},
    {"madamasr.com", SiteCategory::news},
    {"x.com", SiteCategory::social},
    {"aljazeera.net", SiteCategory::news},
    {"whatsapp.com", SiteCategory::messaging},
    {"protonvpn.com", SiteCategory::vpn},
    {"youtube.com", SiteCategory::video},
    {"hrw.org", SiteCategory::news},
    {"signal.org", SiteCategory::messaging},
    {"mullvad.net", SiteCategory::vpn},
    {"instagram.com", SiteCategory::social},
    {"middleeasteye.net", SiteCategory::news},
    {"cpj.org", SiteCategory::news},
    {"torproject.org", SiteCategory::vpn},
    {"almanassa.com", SiteCategory::news},
    {"rsf.org", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListEg) == 28);

constexpr Entry kListEt[] = {
    {"facebook.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"youtube.com", SiteCategory::video},
    {"whatsapp.com", SiteCategory::messaging},
    {"tiktok.com", SiteCategory::video},
    {"getlantern.org", SiteCategory::vpn},
    COMMON_TAIL
};
static_assert(std::size(kListEt) == 18);

constexpr Entry kListKz[] = {
    {"facebook.com", SiteCategory::social},
    {"rferl.org", SiteCategory::news},
    {"google.com", SiteCategory::search},
    {"vlast.kz", SiteCategory::news},
    {"x.com", SiteCategory::social},
    {"wikipedia.org", SiteCategory::other},
    {"exclusive.kz", SiteCategory::news},
    {"soundcloud.com", SiteCategory::other},
    {"orda.kz", SiteCategory::news},
    {"avaaz.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListKz) == 22);

constexpr Entry kListUz[] = {
    {"facebook.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"youtube.com", SiteCategory::video},
    {"x.com", SiteCategory::social},
    {"ozodlik.org", SiteCategory::news},
    {"whatsapp.com", SiteCategory::messaging},
    {"instagram.com", SiteCategory::social},
    {"vk.com", SiteCategory::social},
    {"wechat.com", SiteCategory::messaging},
    {"tiktok.com", SiteCategory::social},
    {"tunnelbear.com", SiteCategory::vpn},
    {"ok.ru", SiteCategory::social},
    {"fergananews.com", SiteCategory::news},
    {"signal.org", SiteCategory::messaging},
    {"livejournal.com", SiteCategory::social},
    {"vimeo.com", SiteCategory::video},
    {"wikipedia.org", SiteCategory::other},
    {"archive.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListUz) == 30);

constexpr Entry kListTm[] = {
    {"facebook.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"turkmen.news", SiteCategory::news},
    {"instagram.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"azathabar.com", SiteCategory::news},
    {"tiktok.com", SiteCategory::video},
    {"vk.com", SiteCategory::social},
    {"habartm.org", SiteCategory::news},
    {"vimeo.com", SiteCategory::video},
    {"ok.ru", SiteCategory::social},
    {"chronotm.org", SiteCategory::news},
    {"dailymotion.com", SiteCategory::video},
    {"wikipedia.org", SiteCategory::other},
    {"archive.org", SiteCategory::other},
    {"wetransfer.com", SiteCategory::other},
    {"flickr.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListTm) == 30);

constexpr Entry kListTj[] = {
    {"facebook.com", SiteCategory::social},
    {"ozodi.org", SiteCategory::news},
    {"asiaplustj.info", SiteCategory::news},
    {"akhbor.com", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListTj) == 16);

constexpr Entry kListBy[] = {
    {"charter97.org", SiteCategory::news},
    {"youtube.com", SiteCategory::video},
    {"zerkalo.io", SiteCategory::news},
    {"nashaniva.com", SiteCategory::news},
    {"protonvpn.com", SiteCategory::vpn},
    {"svaboda.org", SiteCategory::news},
    {"belsat.eu", SiteCategory::news},
    {"dw.com", SiteCategory::news},
    {"mullvad.net", SiteCategory::vpn},
    {"euroradio.fm", SiteCategory::news},
    {"wikipedia.org", SiteCategory::other},
    {"archive.org", SiteCategory::other},
    {"spring96.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListBy) == 25);

constexpr Entry kListUa[] = {
    {"vk.com", SiteCategory::social},
    {"yandex.ru", SiteCategory::search},
    {"ok.ru", SiteCategory::social},
    {"ria.ru", SiteCategory::news},
    {"kaspersky.com", SiteCategory::developer},
    {"drweb.com", SiteCategory::developer},
    {"mail.ru", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListUa) == 19);

constexpr Entry kListAz[] = {
    {"facebook.com", SiteCategory::social},
    {"meydan.tv", SiteCategory::news},
    {"youtube.com", SiteCategory::video},
    {"whatsapp.com", SiteCategory::messaging},
    {"abzas.org", SiteCategory::news},
    {"instagram.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"azadliq.org", SiteCategory::news},
    {"x.com", SiteCategory::social},
    {"tiktok.com", SiteCategory::video},
    {"signal.org", SiteCategory::messaging},
    {"turan.az", SiteCategory::news},
    {"ok.ru", SiteCategory::social},
    {"jam-news.net", SiteCategory::news},
    {"toplum.tv", SiteCategory::news},
    {"wikipedia.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListAz) == 28);

constexpr Entry kListIq[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"instagram.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"viber.com", SiteCategory::messaging},
    {"alhurra.com", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListIq) == 19);

constexpr Entry kListVe[] = {
    {"x.com", SiteCategory::social},
    {"efectococuyo.com", SiteCategory::news},
    {"signal.org", SiteCategory::messaging},
    {"elpitazo.net", SiteCategory::news},
    {"getoutline.org", SiteCategory::vpn},
    {"runrun.es", SiteCategory::news},
    {"talcualdigital.com", SiteCategory::news},
    {"armando.info", SiteCategory::news},
    {"el-nacional.com", SiteCategory::news},
    {"psiphon.ca", SiteCategory::vpn},
    {"elestimulo.com", SiteCategory::news},
    {"dolartoday.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListVe) == 24);

constexpr Entry kListCu[] = {
    {"facebook.com", SiteCategory::social},
    {"cubanet.org", SiteCategory::news},
    {"whatsapp.com", SiteCategory::messaging},
    {"14ymedio.com", SiteCategory::news},
    {"youtube.com", SiteCategory::video},
    {"x.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"diariodecuba.com", SiteCategory::news},
    {"signal.org", SiteCategory::messaging},
    {"martinoticias.com", SiteCategory::news},
    {"cibercuba.com", SiteCategory::news},
    {"elestornudo.com", SiteCategory::news},
    {"revolico.com", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListCu) == 25);

constexpr Entry kListNg[] = {
    {"x.com", SiteCategory::social},
    {"premiumtimesng.com", SiteCategory::news},
    {"flutterwave.com", SiteCategory::other},
    {"paystack.com", SiteCategory::other},
    {"change.org", SiteCategory::other},
    COMMON_TAIL
};
static_assert(std::size(kListNg) == 17);

constexpr Entry kListUg[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"instagram.com", SiteCategory::social},
    COMMON_TAIL
};
static_assert(std::size(kListUg) == 17);

constexpr Entry kListSd[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"protonvpn.com", SiteCategory::vpn},
    {"instagram.com", SiteCategory::social},
    {"psiphon.ca", SiteCategory::vpn},
    COMMON_TAIL
};
static_assert(std::size(kListSd) == 18);

constexpr Entry kListKg[] = {
    {"kloop.kg", SiteCategory::news},
    {"youtube.com", SiteCategory::video},
    {"azattyk.org", SiteCategory::news},
    {"24.kg", SiteCategory::news},
    {"temirov.live", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListKg) == 17);

constexpr Entry kListAf[] = {
    {"facebook.com", SiteCategory::social},
    {"x.com", SiteCategory::social},
    {"instagram.com", SiteCategory::social},
    COMMON_TAIL
};
static_assert(std::size(kListAf) == 15);

constexpr Entry kListDz[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"x.com", SiteCategory::social},
    {"instagram.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"tiktok.com", SiteCategory::social},
    {"messenger.com", SiteCategory::messaging},
    {"snapchat.com", SiteCategory::social},
    {"linkedin.com", SiteCategory::social},
    {"viber.com", SiteCategory::messaging},
    {"reddit.com", SiteCategory::social},
    {"skype.com", SiteCategory::messaging},
    {"tumblr.com", SiteCategory::social},
    {"pinterest.com", SiteCategory::social},
    COMMON_TAIL
};
static_assert(std::size(kListDz) == 26);

constexpr Entry kListJo[] = {
    {"facebook.com", SiteCategory::social},
    {"whatsapp.com", SiteCategory::messaging},
    {"tiktok.com", SiteCategory::video},
    COMMON_TAIL
};
static_assert(std::size(kListJo) == 15);

constexpr Entry kListTz[] = {
    {"x.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    COMMON_TAIL
};
static_assert(std::size(kListTz) == 14);

constexpr Entry kListDefault[] = {
    {"facebook.com", SiteCategory::social},
    {"youtube.com", SiteCategory::video},
    {"whatsapp.com", SiteCategory::messaging},
    {"google.com", SiteCategory::search},
    {"x.com", SiteCategory::social},
    {"telegram.org", SiteCategory::messaging},
    {"wikipedia.org", SiteCategory::news},
    COMMON_TAIL
};
static_assert(std::size(kListDefault) == 19);

const CountryList kCountryLists[] = {
    {"IR", kListIr},
    {"CN", kListCn},
    {"RU", kListRu},
    {"TR", kListTr},
    {"PK", kListPk},
    {"IN", kListIn},
    {"BD", kListBd},
    {"MM", kListMm},
    {"VN", kListVn},
    {"TH", kListTh},
    {"ID", kListId},
    {"MY", kListMy},
    {"SA", kListSa},
    {"AE", kListAe},
    {"EG", kListEg},
    {"ET", kListEt},
    {"KZ", kListKz},
    {"UZ", kListUz},
    {"TM", kListTm},
    {"TJ", kListTj},
    {"BY", kListBy},
    {"UA", kListUa},
    {"AZ", kListAz},
    {"IQ", kListIq},
    {"VE", kListVe},
    {"CU", kListCu},
    {"NG", kListNg},
    {"UG", kListUg},
    {"SD", kListSd},
    {"KG", kListKg},
    {"AF", kListAf},
    {"DZ", kListDz},
    {"JO", kListJo},
    {"TZ", kListTz},
};

#undef COMMON_TAIL

} // namespace

std::span<const CountryList> country_lists()
{
    return kCountryLists;
}

std::span<const Entry> default_list()
{
    return kListDefault;
}

} // namespace vessa::censorship
