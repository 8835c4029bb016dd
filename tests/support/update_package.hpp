// Debian packages for the update tests: made by dpkg-deb from a control file naming the package,
// version and architecture given, and one payload file. The package is not compressed, so it is a
// little larger than its payload.
#pragma once

#include <filesystem>
#include <string>

#include "platform/update/package_identity.hpp"

namespace vessa::test {

// Builds the package in `folder` and answers its path (a new name each call).
std::filesystem::path build_update_package(
    const std::filesystem::path& folder, const update::PackageIdentity& fields, const std::string& payload);

// A payload of `size` bytes that does not compress.
std::string update_payload(std::size_t size);

} // namespace vessa::test
