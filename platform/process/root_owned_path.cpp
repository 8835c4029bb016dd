#include "platform/process/root_owned_path.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace vessa::platform {

namespace {

std::optional<std::string> problem_of(const std::filesystem::path& path, bool is_file)
{
    struct stat status {};
    // lstat: a symbolic link is judged itself, not what it points to; the program's own path
    // comes without any, so one here means the layout is not what was installed.
    if (::lstat(path.c_str(), &status) != 0) {
        return path.string() + ": " + std::strerror(errno);
    }
    if (is_file ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode)) {
        return path.string() + (is_file ? " is not a regular file" : " is not a folder");
    }
    if (status.st_uid != 0) {
        return path.string() + " is owned by user " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        return path.string() + " can be changed by others";
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        return path.string() + " can be changed by its group";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> root_only_problem(const std::filesystem::path& file)
{
    if (!file.is_absolute()) {
        return file.string() + " is not an absolute path";
    }
    const std::filesystem::path normal = file.lexically_normal();
    if (auto problem = problem_of(normal, true)) {
        return problem;
    }
    for (std::filesystem::path folder = normal.parent_path();; folder = folder.parent_path()) {
        if (auto problem = problem_of(folder, false)) {
            return problem;
        }
        if (folder == folder.root_path()) {
            return std::nullopt;
        }
    }
}

} // namespace vessa::platform
