#include "platform/update/package_install.hpp"

#include <sstream>

#include "platform/process/child_process.hpp"
#include "platform/update/root_install.hpp"

namespace vessa::platform {

namespace {

// pkexec's statuses: the user dismissed the dialog or failed to authenticate (126), or is not
// authorised at all (127).
constexpr int kPromptDismissed = 126;
constexpr int kNotAuthorised = 127;

// The installer ends with one line that says why it refused or failed.
std::string last_line(const std::string& output)
{
    const auto end = output.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) {
        return {};
    }
    const auto start = output.find_last_of('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string last_lines(const std::string& output)
{
    constexpr std::size_t kKept = 400;
    std::string text = output.size() > kKept ? output.substr(output.size() - kKept) : output;
    const auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

std::string_view debian_architecture()
{
#if defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "armhf";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return "ppc64el";
#elif defined(__s390x__)
    return "s390x";
#else
    return "unknown";
#endif
}

bool installed_by_package(const std::filesystem::path& running, const PackagedProgram& packaged)
{
    if (running != packaged.root / packaged.program.relative_path()) {
        return false;
    }
    // Answers "<package>: <path>" for the package that owns the path (and a line for a diversion).
    const auto owner = run_to_end({"/usr/bin/dpkg-query", "--root=" + packaged.root.string(), "--search",
        packaged.program.string()});
    if (!owner || owner->exit_code != 0) {
        return false;
    }
    const std::string wanted = packaged.package + ": " + packaged.program.string();
    std::istringstream lines(owner->output);
    for (std::string line; std::getline(lines, line);) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

std::expected<update::PackageIdentity, std::string> read_package_fields(const std::filesystem::path& package)
{
    const auto shown = run_to_end({"/usr/bin/dpkg-deb", "--show", "--showformat=${Package}\n${Version}\n${Architecture}\n",
        package.string()});
    if (!shown) {
        return std::unexpected("dpkg-deb could not start: " + shown.error());
    }
    if (shown->exit_code != 0) {
        return std::unexpected("dpkg-deb cannot read the package: " + last_lines(shown->output));
    }
    return update::read_shown_fields(shown->output);
}

std::vector<std::string> system_install_command(const PackagedProgram& packaged)
{
    // Absolute paths: pkexec runs its program as root with a reset environment, and the user's
    // PATH must not choose what runs.
    return {"/usr/bin/pkexec", (packaged.root / packaged.installer.relative_path()).string()};
}

std::expected<void, std::string> install_package(
    const std::vector<std::string>& command, const std::filesystem::path& package, const update::PackageIdentity& identity)
{
    if (command.empty()) {
        return std::unexpected(std::string("no package tool is configured"));
    }
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), {package.string(), identity.package, identity.version, identity.architecture});
    auto finished = run_to_end(argv);
    if (!finished) {
        return std::unexpected("the package tool could not start: " + finished.error());
    }
    if (finished->exit_code == 0) {
        return {};
    }
    if (command.front().ends_with("pkexec") && finished->exit_code == kPromptDismissed) {
        return std::unexpected(std::string("the authentication prompt was dismissed; nothing was installed"));
    }
    if (command.front().ends_with("pkexec") && finished->exit_code == kNotAuthorised) {
        return std::unexpected(std::string("this user may not install packages; nothing was installed"));
    }
    const int code = finished->exit_code;
    if ((code == root_installer_refused || code == root_installer_tool_failed) && !last_line(finished->output).empty()) {
        return std::unexpected(last_line(finished->output));
    }
    std::string text = "the package tool failed with status " + std::to_string(finished->exit_code);
    if (auto said = last_lines(finished->output); !said.empty()) {
        text += ": " + said;
    }
    return std::unexpected(std::move(text));
}

} // namespace vessa::platform
