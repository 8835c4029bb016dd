#include "core/common/curl_easy.hpp"

namespace vessa {

std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<CappedBody*>(user);
    const std::size_t length = size * count;
    if (body->bytes.size() + length > body->cap) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, length);
    return length;
}

} // namespace vessa
