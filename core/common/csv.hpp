// Writing CSV files that spreadsheets open safely: RFC 4180 quoting, and a cell that a spreadsheet
// would run as a formula is turned back into text.
#pragma once

#include <string>
#include <string_view>

namespace vessa {

// One field: a leading ' when it starts with =, +, - or @ (so a spreadsheet shows it as text
// instead of evaluating it); then, when it holds a comma, a double quote, a line feed or a
// carriage return, wrapped in double quotes with each double quote doubled.
std::string csv_field(std::string_view text);

} // namespace vessa
