#include "core/common/csv.hpp"

namespace vessa {

std::string csv_field(std::string_view text)
{
    std::string cell = "\"";
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@')) {
        cell += '\'';
    }
    for (const char c : text) {
        if (c == '"') {
            cell += '"';
        }
        cell += c;
    }
    cell += '"';
    return cell;
}

} // namespace vessa
