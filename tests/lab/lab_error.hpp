// The failure of a lab operation. The lab is test support: a fixture that cannot build its network
// throws, gtest reports the message, and the RAII members tear down whatever was already built.
#pragma once

#include <stdexcept>
#include <string>

namespace vessa::lab {

class LabError : public std::runtime_error {
public:
    explicit LabError(const std::string& what) : std::runtime_error("lab: " + what) {}
};

// "what: <strerror(errno)>" for a failed system call.
[[noreturn]] void throw_system_error(const std::string& what);

} // namespace vessa::lab
