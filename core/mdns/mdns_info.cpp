#include "core/mdns/mdns_info.hpp"

#include <algorithm>
#include <array>

#include "core/common/ascii_text.hpp"

namespace vessa::mdns {
namespace {

constexpr std::string_view kEnumeration = "_services._dns-sd._udp";

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view without_trailing_dots(std::string_view text)
{
    while (text.ends_with('.')) {
        text.remove_suffix(1);
    }
    return text;
}

int instance_priority(std::string_view service)
{
    static constexpr std::array<std::string_view, 9> kDevice = {"_companion-link._tcp", "_device-info._tcp",
        "_airplay._tcp", "_googlecast._tcp", "_hap._tcp", "_homekit._tcp", "_ipp._tcp", "_printer._tcp",
        "_pdl-datastream._tcp"};
    static constexpr std::array<std::string_view, 3> kComputer = {"_raop._tcp", "_smb._tcp", "_workstation._tcp"};
    if (std::ranges::find(kDevice, service) != kDevice.end()) {
        return 1;
    }
    if (std::ranges::find(kComputer, service) != kComputer.end()) {
        return 3;
    }
    return 4;
}

constexpr std::array<std::string_view, 7> kModelKeys = {"md", "model", "am", "rpmd", "usb_mdl", "ty", "product"};

} // namespace

std::optional<ServiceName> parse_service_name(std::string_view name)
{
    std::string lower = ascii_lowercase(name);
    std::string_view rest = name;
    if (lower.ends_with(".local")) {
        lower.resize(lower.size() - 6);
        rest = rest.substr(0, rest.size() - 6);
    }
    if (lower == kEnumeration) {
        return ServiceName{std::nullopt, lower};
    }
    ServiceName parsed;
    if (!lower.starts_with('_')) {
        const auto split = lower.find("._");
        if (split == std::string::npos) {
            return std::nullopt;
        }
        parsed.instance = std::string(rest.substr(0, split));
        parsed.service = lower.substr(split + 1);
    } else {
        parsed.service = lower;
    }
    const auto dot = parsed.service.find('.');
    if (dot == std::string::npos || parsed.service.find('.', dot + 1) != std::string::npos) {
        return std::nullopt;
    }
    const std::string_view first(parsed.service.data(), dot);
    const std::string_view second = std::string_view(parsed.service).substr(dot + 1);
    if (!first.starts_with('_') || (second != "_tcp" && second != "_udp")) {
        return std::nullopt;
    }
    return parsed;
}

void add_service_type(std::vector<std::string>& services, const std::string& service)
{
    if (service == kEnumeration || std::ranges::find(services, service) != services.end()) {
        return;
    }
    services.push_back(service);
}

std::optional<std::string> txt_value(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view key)
{
    for (const auto& [name, value] : pairs) {
        if (name == key && !trim_ascii_space(value).empty()) {
            return std::string(trim_ascii_space(value));
        }
    }
    return std::nullopt;
}

std::optional<std::string> clean_instance_name(std::string_view instance)
{
    std::string_view text = instance;
    if (const auto at = text.find('@'); at == 12 && std::all_of(text.begin(), text.begin() + 12, is_hex)) {
        text = text.substr(at + 1);
    }
    text = trim_ascii_space(text);
    if (const auto tag = text.rfind(" ["); tag != std::string_view::npos && text.size() - tag < 11 && text.ends_with(']')) {
        text = trim_ascii_space(text.substr(0, tag));
    }
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.size() >= 24 && std::ranges::all_of(text, [](char c) { return is_hex(c) || c == '-'; })) {
        return std::nullopt;
    }
    return std::string(text);
}

MdnsInfo build_mdns_info(const std::vector<MdnsRecord>& records)
{
    MdnsInfo info;
    std::vector<std::pair<int, std::string>> candidates;
    std::optional<std::size_t> model_rank;
    const auto take_host_name = [&info](std::string_view text) {
        text = without_trailing_dots(text);
        if (text.ends_with(".local")) {
            text.remove_suffix(6);
        }
        if (!text.empty() && !info.hostname) {
            info.hostname = std::string(text);
        }
    };

    for (const auto& record : records) {
        const auto own = parse_service_name(record.name);
        if (const auto* ptr = std::get_if<PtrData>(&record.data)) {
            if (own && !own->instance) {
                add_service_type(info.services, own->service);
            }
            if (const auto target = parse_service_name(ptr->target)) {
                add_service_type(info.services, target->service);
            }
        } else if (const auto* srv = std::get_if<SrvData>(&record.data)) {
            if (own) {
                add_service_type(info.services, own->service);
            }
            take_host_name(srv->target);
        } else if (std::holds_alternative<AData>(record.data) || std::holds_alternative<AaaaData>(record.data)) {
            const std::string_view name = without_trailing_dots(record.name);
            if (name.ends_with(".local")) {
                take_host_name(name);
            }
        }
        if (!own) {
            continue;
        }
        if (const auto* txt = std::get_if<TxtData>(&record.data)) {
            add_service_type(info.services, own->service);
            if (auto friendly = txt_value(txt->pairs, "fn")) {
                candidates.emplace_back(0, std::move(*friendly));
            }
            for (std::size_t rank = 0; rank < kModelKeys.size() && (!model_rank || rank < *model_rank); ++rank) {
                if (auto model = txt_value(txt->pairs, kModelKeys[rank])) {
                    std::string_view value = *model;
                    while (value.starts_with('(')) {
                        value.remove_prefix(1);
                    }
                    while (value.ends_with(')')) {
                        value.remove_suffix(1);
                    }
                    info.model = std::string(value);
                    model_rank = rank;
                    break;
                }
            }
        }
        if (own->instance) {
            if (auto cleaned = clean_instance_name(*own->instance)) {
                candidates.emplace_back(instance_priority(own->service), std::move(*cleaned));
            }
        }
    }
    if (info.hostname) {
        candidates.emplace_back(2, *info.hostname);
    }
    std::ranges::stable_sort(candidates, {}, &std::pair<int, std::string>::first);
    for (const auto& [priority, name] : candidates) {
        if (!name.empty()) {
            info.name = name;
            break;
        }
    }
    return info;
}

} // namespace vessa::mdns
