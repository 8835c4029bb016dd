// One CSV cell as spreadsheet programs read it safely: always quoted (RFC 4180: a quote inside
// is doubled, so commas and line breaks stay in the cell), and a text that begins with "=", "+",
// "-" or "@" gets a leading apostrophe so the spreadsheet shows it instead of running it as a
// formula.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

std::string csv_field(std::string_view text);

} // namespace vessa
