#include "core/censorship/site_list_text.hpp"

#include <algorithm>

#include "core/censorship/site_input.hpp"
#include "core/common/utf8.hpp"

namespace vessa::censorship {

namespace site_list_text_detail {

bool is_separator(char c)
{
    return c == ',' || c == ' ' || c == '\t' || c == ';';
}

bool is_comment(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r\f\v");
    return first != std::string_view::npos && line[first] == '#';
}

} // namespace site_list_text_detail

using namespace site_list_text_detail;

std::vector<std::string> collect_site_strings(const json::SortedJson& value)
{
    std::vector<std::string> texts;
    // Values still to visit, the next one on top: children are pushed in reverse order.
    std::vector<const json::SortedJson*> pending = {&value};
    while (!pending.empty()) {
        const json::SortedJson* current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            texts.push_back(current->get<std::string>());
        } else if (current->is_array()) {
            for (auto it = current->rbegin(); it != current->rend(); ++it) {
                pending.push_back(&*it);
            }
        } else if (current->is_object()) {
            const auto& members = current->get_ref<const json::SortedJson::object_t&>();
            for (auto it = members.rbegin(); it != members.rend(); ++it) {
                if (it->first != "name" && it->first != "title") {
                    pending.push_back(&it->second);
                }
            }
        }
    }
    return texts;
}

std::vector<std::string> parse_sites(std::string_view text)
{
    std::string working(text);
    const std::string valid = utf8_lossy(text);
    const std::string_view trimmed = trim_unicode_space(valid);
    if (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == '{')) {
        auto parsed = json::SortedJson::parse(trimmed, nullptr, false);
        if (!parsed.is_discarded() && (parsed.is_array() || parsed.is_object())) {
            working.clear();
            for (const auto& one : collect_site_strings(parsed)) {
                working += one;
                working += '\n';
            }
        }
    }
    std::vector<std::string> sites;
    std::string_view rest = working;
    while (!rest.empty() && sites.size() < kMaxParsedSites) {
        const auto end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (is_comment(line)) {
            continue;
        }
        std::size_t start = 0;
        while (start <= line.size() && sites.size() < kMaxParsedSites) {
            std::size_t stop = start;
            while (stop < line.size() && !is_separator(line[stop])) {
                ++stop;
            }
            auto site = normalize_site_input(line.substr(start, stop - start));
            if (site && std::ranges::find(sites, *site) == sites.end()) {
                sites.push_back(std::move(*site));
            }
            start = stop + 1;
        }
    }
    return sites;
}

} // namespace vessa::censorship
