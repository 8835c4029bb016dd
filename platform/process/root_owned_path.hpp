// Whether only root can change what a path names: the file and every folder above it owned by
// root and writable by nobody else. Anything granted to such a file (a capability) stays with
// the file root installed; a file in a folder its user can write can be swapped for another at
// any moment, for instance while a password prompt for the grant is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vessa::platform {

// The first reason, from the file up to "/", why someone other than root could change `file`
// ("/home/ana/bin is owned by user 1000", "/tmp can be changed by others", ...), or nothing
// when only root can. `file` must be an absolute path.
std::optional<std::string> root_only_problem(const std::filesystem::path& file);

} // namespace vessa::platform
