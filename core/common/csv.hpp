// Writing CSV files that spreadsheets open safely: RFC 4180 quoting, and a cell that a spreadsheet
// would run as a formula is turned back into text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vessa {

// One field: a leading ' when it starts with =, +, -, @, a tab or a carriage return (so a
// spreadsheet shows it as text instead of evaluating it); then, when it holds a comma, a double quote, a line feed or a
// carriage return, wrapped in double quotes with each double quote doubled.
std::string csv_field(std::string_view text);

// Epoch milliseconds as UTC "YYYY-MM-DDTHH:MM:SS.mmmZ" (the year at least four digits, a minus
// before years before 1 AD). Times before 1970 round down, so -1 is 1969-12-31T23:59:59.999Z.
std::string utc_timestamp_ms(std::int64_t epoch_ms);

} // namespace vessa
