#include "core/common/curl_easy.hpp"

#include "core/tls/trust_anchors.hpp"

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

void set_program_trust_anchors(CURL* handle)
{
    // libcurl copies the blob.
    const std::string anchors = trust_anchor_bundle();
    curl_blob blob{const_cast<char*>(anchors.data()), anchors.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
}

} // namespace vessa
