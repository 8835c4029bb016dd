// A throwaway root in which dpkg's tools (dpkg-query --root) find one package installed, as if
// dpkg had installed it there: its entry in the status database and its file list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vessa::test {

// Records `package` at `version` as installed under `root`, owning `files` (paths as seen from the
// root: "/usr/bin/vessa"). The files themselves are not made.
void record_installed_package(const std::filesystem::path& root, const std::string& package, const std::string& version,
    const std::vector<std::string>& files);

} // namespace vessa::test
