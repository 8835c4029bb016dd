#include "core/rdap/rdap_offline.hpp"

#include "core/rdap/lookup_query.hpp"

namespace vessa {

json::SortedJson tool_rdap_offline(std::string_view input)
{
    const LookupQuery query = parse_lookup_query(input);
    if (std::holds_alternative<InvalidQuery>(query)) {
        return nullptr;
    }
    json::SortedJson answer = json::SortedJson::object();
    answer["kind"] = lookup_query_kind(query);
    if (const auto offline = offline_lookup(query)) {
        answer["offline"] = json::sorted(offline->to_json());
    } else {
        answer["offline"] = nullptr;
    }
    return answer;
}

} // namespace vessa
