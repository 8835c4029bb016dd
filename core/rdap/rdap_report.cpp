#include "core/rdap/rdap_report.hpp"

#include <array>
#include <charconv>

#include "core/common/utf8.hpp"

namespace vessa {

namespace {

// Registries nest entities two or three levels deep; this leaves ample room.
constexpr int kMaxEntityDepth = 16;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kRegistries = {{
    {"arin", "arin.net"},
    {"ripe", "ripe.net"},
    {"apnic", "apnic.net"},
    {"lacnic", "lacnic.net"},
    {"afrinic", "afrinic.net"},
}};

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::optional<std::string> string_member(const json::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::uint64_t> unsigned_member(const json::Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) {
        return std::nullopt;
    }
    return it->get<std::uint64_t>();
}

const json::Json* array_member(const json::Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

std::optional<std::string> event_date(const json::Json& object, std::string_view action)
{
    const json::Json* events = array_member(object, "events");
    if (!events) {
        return std::nullopt;
    }
    for (const auto& event : *events) {
        if (event.is_object() && string_member(event, "eventAction") == action) {
            return string_member(event, "eventDate");
        }
    }
    return std::nullopt;
}

const json::Json* find_entity_within(const json::Json& holder, std::string_view role, int depth)
{
    if (depth > kMaxEntityDepth || !holder.is_object()) {
        return nullptr;
    }
    const json::Json* entities = array_member(holder, "entities");
    if (!entities) {
        return nullptr;
    }
    for (const auto& entity : *entities) {
        if (!entity.is_object()) {
            continue;
        }
        if (const json::Json* roles = array_member(entity, "roles")) {
            for (const auto& value : *roles) {
                if (value.is_string() && value.get_ref<const std::string&>() == role) {
                    return &entity;
                }
            }
        }
        if (const json::Json* nested = find_entity_within(entity, role, depth + 1)) {
            return nested;
        }
    }
    return nullptr;
}

std::optional<std::string> entity_text(const json::Json& answer, std::string_view role, std::string_view first,
                                       std::string_view second)
{
    const json::Json* entity = find_entity(answer, role);
    if (!entity) {
        return std::nullopt;
    }
    if (auto value = vcard_text(*entity, first)) {
        return value;
    }
    return second.empty() ? std::nullopt : vcard_text(*entity, second);
}

std::optional<std::string> holder_name(const json::Json& answer)
{
    for (const std::string_view role : {"registrant", "administrative", "technical"}) {
        if (find_entity(answer, role)) {
            if (auto name = entity_text(answer, role, "fn", "org")) {
                return name;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> registry_of_host(std::string_view host)
{
    const std::string lower = ascii_lower(host);
    for (const auto& [name, domain] : kRegistries) {
        if (lower == domain ||
            (lower.size() > domain.size() && lower.ends_with(domain) && lower[lower.size() - domain.size() - 1] == '.')) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> retry_after_seconds(std::string_view value)
{
    value = trim_unicode_space(value);
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return seconds;
}

const json::Json* find_entity(const json::Json& holder, std::string_view role)
{
    return find_entity_within(holder, role, 0);
}

std::optional<std::string> vcard_text(const json::Json& entity, std::string_view property)
{
    const json::Json* card = array_member(entity, "vcardArray");
    if (!card || card->size() < 2 || !(*card)[1].is_array()) {
        return std::nullopt;
    }
    for (const auto& item : (*card)[1]) {
        if (!item.is_array() || item.empty() || !item[0].is_string() || item[0].get_ref<const std::string&>() != property) {
            continue;
        }
        if (item.size() <= 3) {
            return std::nullopt;
        }
        const json::Json& value = item[3];
        if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
            return value.get<std::string>();
        }
        if (value.is_array()) {
            for (const auto& part : value) {
                if (part.is_string()) {
                    const auto& text = part.get_ref<const std::string&>();
                    return text.empty() ? std::nullopt : std::optional<std::string>(text);
                }
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void fill_rdap_fields(RdapReport& report, const json::Json& answer)
{
    if (!answer.is_object()) {
        return;
    }
    report.handle = string_member(answer, "handle");
    if (const json::Json* status = array_member(answer, "status")) {
        for (const auto& value : *status) {
            if (value.is_string()) {
                report.status.push_back(value.get<std::string>());
            }
        }
    }
    report.abuse_email = entity_text(answer, "abuse", "email", "");

    if (report.kind == "domain") {
        report.name = string_member(answer, "ldhName");
        if (!report.name) {
            report.name = string_member(answer, "unicodeName");
        }
        report.registrar = entity_text(answer, "registrar", "fn", "org");
        report.created = event_date(answer, "registration");
        report.updated = event_date(answer, "last changed");
        report.expires = event_date(answer, "expiration");
        if (const json::Json* servers = array_member(answer, "nameservers")) {
            for (const auto& server : *servers) {
                if (server.is_object()) {
                    if (auto name = string_member(server, "ldhName")) {
                        report.nameservers.push_back(ascii_lower(*name));
                    }
                }
            }
        }
        if (const auto secure = answer.find("secureDNS"); secure != answer.end() && secure->is_object()) {
            if (const auto signed_ = secure->find("delegationSigned"); signed_ != secure->end() && signed_->is_boolean()) {
                report.dnssec = signed_->get<bool>();
            }
        }
        return;
    }

    report.name = string_member(answer, "name");
    report.country = string_member(answer, "country");
    report.created = event_date(answer, "registration");
    report.updated = event_date(answer, "last changed");
    report.org = holder_name(answer);
    if (report.kind == "ip") {
        report.range_start = string_member(answer, "startAddress");
        report.range_end = string_member(answer, "endAddress");
        report.ip_type = string_member(answer, "type");
        if (const json::Json* cidrs = array_member(answer, "cidr0_cidrs")) {
            for (const auto& cidr : *cidrs) {
                if (!cidr.is_object()) {
                    continue;
                }
                auto prefix = string_member(cidr, "v4prefix");
                if (!prefix) {
                    prefix = string_member(cidr, "v6prefix");
                }
                const auto length = unsigned_member(cidr, "length");
                if (prefix && length) {
                    report.cidrs.push_back(*prefix + "/" + std::to_string(*length));
                }
            }
        }
    } else if (report.kind == "asn") {
        report.asn_start = unsigned_member(answer, "startAutnum");
        report.asn_end = unsigned_member(answer, "endAutnum");
    }
}

json::Json RdapReport::to_json() const
{
    json::Json object = json::Json::object();
    object["kind"] = kind;
    object["query"] = query;
    json::put_nullable(object, "error", error);
    json::put_nullable(object, "httpStatus", http_status);
    json::put_nullable(object, "retryAfterS", retry_after_s);
    json::put_nullable(object, "source", source);
    json::put_nullable(object, "registry", registry);
    json::put_nullable(object, "name", name);
    json::put_nullable(object, "handle", handle);
    json::put_nullable(object, "country", country);
    json::put_nullable(object, "registrar", registrar);
    json::put_nullable(object, "created", created);
    json::put_nullable(object, "updated", updated);
    json::put_nullable(object, "expires", expires);
    object["status"] = status;
    object["nameservers"] = nameservers;
    json::put_nullable(object, "dnssec", dnssec);
    json::put_nullable(object, "rangeStart", range_start);
    json::put_nullable(object, "rangeEnd", range_end);
    object["cidrs"] = cidrs;
    json::put_nullable(object, "ipType", ip_type);
    json::put_nullable(object, "org", org);
    json::put_nullable(object, "asnStart", asn_start);
    json::put_nullable(object, "asnEnd", asn_end);
    json::put_nullable(object, "abuseEmail", abuse_email);
    if (offline) {
        object["offline"] = offline->to_json();
    } else {
        object["offline"] = nullptr;
    }
    return object;
}

} // namespace vessa
