#include "desktop/dispatch/command.hpp"

#include <stdexcept>

namespace vessa::desktop {

std::string escaped_failure_text(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::string unready_state(std::string_view command, std::string_view parameter)
{
    return invalid_args(command, parameter, "the application state is not ready yet");
}

} // namespace vessa::desktop
