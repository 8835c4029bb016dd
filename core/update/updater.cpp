#include "core/update/updater.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

#include "core/appconfig/app_status.hpp"
#include "platform/base/base64.hpp"
#include "core/common/curl_easy.hpp"
#include "core/common/service_http.hpp"
#include "core/net/web_url.hpp"
#include "platform/update/minisign.hpp"
#include "core/update/update_answer.hpp"

namespace vessa::update {

namespace {

// An answer is a few hundred bytes of JSON.
constexpr std::size_t kAnswerCap = 64 * 1024;
constexpr long kNoContent = 204;

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool is_https_address(std::string_view address)
{
    const auto url = net::parse_web_url(address);
    return url && url->scheme == "https" && url->userinfo.empty() && !url->host.empty();
}

// The offer's signature, read, and refused unless its trusted comment names the offered package.
// The comment is only authenticated once the file is verified; this refuses a mismatch before any
// byte is downloaded.
std::expected<MinisignSignature, std::string> offer_signature(const UpdaterSettings& settings, const UpdateOffer& offer)
{
    auto signature = read_signature(offer.signature_text);
    if (!signature) {
        return std::unexpected("the update's signature is unreadable: " + signature.error());
    }
    const PackageIdentity identity = offered_identity(settings, offer);
    if (!is_plain_identity(identity)) {
        return std::unexpected("refused the update: \"" + signed_comment(identity) + "\" is not a package name, version and architecture");
    }
    if (auto bound = check_signed_comment(signature->trusted_comment, identity); !bound) {
        return std::unexpected("refused the update: " + bound.error());
    }
    return signature;
}

std::expected<UpdateOffer, std::string> offer_from(const UpdaterSettings& settings, UpdateAnswer answer, json::Json raw)
{
    if (!appconfig::parse_version(answer.version)) {
        return std::unexpected("the update service offered an unreadable version \"" + answer.version + "\"");
    }
    if (!is_https_address(answer.url)) {
        return std::unexpected("refused to download the update from an address that is not https: " + answer.url);
    }
    if (answer.size == 0 || answer.size > settings.max_package_bytes) {
        return std::unexpected("refused the update: its size of " + std::to_string(answer.size)
            + " bytes is outside 1 to " + std::to_string(settings.max_package_bytes) + " bytes");
    }
    auto signature_text = decode_base64_strict(answer.signature);
    if (!signature_text) {
        return std::unexpected("the update's signature is unreadable: " + signature_text.error());
    }
    UpdateOffer offer{settings.current_version, std::move(answer.version), std::move(answer.pub_date),
        std::move(answer.notes), std::move(answer.url), answer.size, std::move(*signature_text), std::move(raw)};
    if (auto signature = offer_signature(settings, offer); !signature) {
        return std::unexpected(signature.error());
    }
    return offer;
}

// A folder only this user may enter, removed with everything in it when the value goes.
class PrivateFolder {
public:
    static std::expected<PrivateFolder, std::string> make(const std::filesystem::path& parent)
    {
        std::string pattern = (parent / "vessa-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) { // mode 0700
            return std::unexpected("cannot make a folder for the download in " + parent.string());
        }
        return PrivateFolder(pattern);
    }
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DownloadSink {
    CURL* handle = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t expected = 0;
    std::uint64_t received = 0;
    const DownloadEvents* events = nullptr;
    std::optional<std::uint64_t> declared_other_size;
    bool too_large = false;
    bool write_failed = false;
};

// Called once per header line: at the end of a final head, a declared length other than the
// offer's size ends the transfer before its body; otherwise the download is reported started.
std::size_t watch_head(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<DownloadSink*>(user);
    const std::size_t length = size * count;
    if (length != 2 || data[0] != '\r' || data[1] != '\n') {
        return length;
    }
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return length;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (status == 200 && declared >= 0 && static_cast<std::uint64_t>(declared) != sink->expected) {
        sink->declared_other_size = static_cast<std::uint64_t>(declared);
        return 0;
    }
    if (status == 200 && sink->events->started) {
        sink->events->started(declared >= 0 ? std::optional(static_cast<std::uint64_t>(declared)) : std::nullopt);
    }
    return length;
}

std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<DownloadSink*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        return length; // an error page is not kept
    }
    if (sink->received + length > sink->expected) {
        sink->too_large = true;
        return 0;
    }
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->write_failed = true;
        return 0;
    }
    sink->received += length;
    if (sink->events->progress) {
        sink->events->progress(length);
    }
    return length;
}

std::expected<void, std::string> download(const UpdaterSettings& settings, const UpdateOffer& offer,
    const std::filesystem::path& target, const DownloadEvents& events)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wbx"));
    if (!file) {
        return std::unexpected(std::string("cannot write the download"));
    }
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(std::string("couldn't build the HTTP client"));
    }
    CURL* handle = easy.get();
    DownloadSink sink{handle, file.get(), offer.size, 0, &events, std::nullopt, false, false};
    char error_text[CURL_ERROR_SIZE] = {};
    const std::string agent = program_user_agent(settings.current_version, settings.target);
    curl_easy_setopt(handle, CURLOPT_URL, offer.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    set_direct_https(handle, settings.download_limit_ms);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.stall_limit_ms / 1000));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &watch_head);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_piece);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const std::string size_text = std::to_string(offer.size) + " bytes";
    if (sink.declared_other_size) {
        return std::unexpected("refused the download: the server sends " + std::to_string(*sink.declared_other_size)
            + " bytes, the update has " + size_text);
    }
    if (sink.too_large) {
        return std::unexpected("refused the download: it is larger than the update's " + size_text);
    }
    if (sink.write_failed) {
        return std::unexpected(std::string("cannot write the download: the disk may be full"));
    }
    if (status > 0 && status != 200) {
        return std::unexpected("the download answered HTTP " + status_with_reason(static_cast<unsigned>(status)));
    }
    if (code != CURLE_OK && sink.received < offer.size) {
        const std::string reason = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
        return std::unexpected("the download was cut off after " + std::to_string(sink.received) + " of " + size_text
            + " (" + reason + ")");
    }
    if (sink.received != offer.size) {
        return std::unexpected("the download was cut off after " + std::to_string(sink.received) + " of " + size_text);
    }
    if (std::fflush(file.get()) != 0) {
        return std::unexpected(std::string("cannot write the download: the disk may be full"));
    }
    return {};
}

std::expected<void, std::string> write_signature_file(const std::filesystem::path& path, const std::string& text)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbx"));
    if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
        return std::unexpected(std::string("cannot write the update's signature file"));
    }
    return {};
}

} // namespace

PackageIdentity offered_identity(const UpdaterSettings& settings, const UpdateOffer& offer)
{
    return PackageIdentity{settings.package, offer.version, settings.arch};
}

std::string update_address(const UpdaterSettings& settings)
{
    std::string address = settings.endpoint_template;
    replace_all(address, "{{target}}", settings.target);
    replace_all(address, "{{arch}}", settings.arch);
    replace_all(address, "{{current_version}}", settings.current_version);
    return address;
}

std::expected<std::optional<UpdateOffer>, std::string> check_for_update(const UpdaterSettings& settings)
{
    if (settings.endpoint_template.empty()) {
        return std::nullopt;
    }
    ServiceRequest request;
    request.url = update_address(settings);
    request.user_agent = program_user_agent(settings.current_version, settings.target);
    request.limit_ms = settings.check_limit_ms;
    request.body_cap = kAnswerCap;
    request.refuse_declared_oversize = true;
    auto response = fetch_from_service(request);
    if (!response) {
        return std::unexpected("the update service did not answer: " + response.error());
    }
    if (response->status == kNoContent) {
        return std::nullopt;
    }
    if (response->status != 200) {
        return std::unexpected("the update service answered HTTP " + status_with_reason(response->status));
    }
    if (response->body_error) {
        return std::unexpected("unexpected update answer: " + *response->body_error);
    }
    auto answer = read_update_answer(response->body);
    if (!answer) {
        return std::unexpected("unexpected update answer: " + answer.error());
    }
    if (!appconfig::is_newer_version(answer->version, settings.current_version)) {
        if (appconfig::is_newer_version(settings.current_version, answer->version)) {
            return std::unexpected("refused the update: version " + answer->version + " is older than the running "
                + settings.current_version);
        }
        if (appconfig::parse_version(answer->version)) {
            return std::nullopt; // the same version
        }
    }
    auto offer = offer_from(settings, std::move(*answer), json::Json::parse(response->body, nullptr, false));
    if (!offer) {
        return std::unexpected(offer.error());
    }
    return std::optional(std::move(*offer));
}

std::expected<void, std::string> download_and_install(const UpdaterSettings& settings, const UpdateOffer& offer,
    const DownloadEvents& events, const PackageSteps& steps)
{
    // Checked again here: an offer is only ever made by check_for_update, but this is the last
    // step before the package tool runs as root.
    if (!is_https_address(offer.url) || offer.size == 0 || offer.size > settings.max_package_bytes
        || !appconfig::is_newer_version(offer.version, settings.current_version)) {
        return std::unexpected(std::string("refused the update: the offer is not a newer https package"));
    }
    auto key = read_public_key_base64(settings.public_key_base64);
    if (!key) {
        return std::unexpected("this build has no usable update key: " + key.error());
    }
    auto signature = offer_signature(settings, offer);
    if (!signature) {
        return std::unexpected(signature.error());
    }
    auto folder = PrivateFolder::make(settings.temporary_parent);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // The install step hands these paths to a program that runs as root and refuses to follow a
    // symbolic link: they are given without one.
    std::error_code error;
    const auto real_folder = std::filesystem::canonical(folder->path(), error);
    if (error) {
        return std::unexpected("cannot find the folder for the download: " + error.message());
    }
    const DownloadedPackage package{real_folder / "vessa-update.deb", real_folder / "vessa-update.deb.minisig",
        offered_identity(settings, offer)};
    if (auto downloaded = download(settings, offer, package.file, events); !downloaded) {
        return downloaded;
    }
    if (auto verified = verify_file(*key, *signature, package.file); !verified) {
        return std::unexpected("refused the update: " + verified.error());
    }
    auto fields = steps.read_fields(package.file);
    if (!fields) {
        return std::unexpected("refused the update: " + fields.error());
    }
    if (auto same = check_package_fields(*fields, package.identity); !same) {
        return std::unexpected("refused the update: " + same.error());
    }
    if (auto written = write_signature_file(package.signature_file, offer.signature_text); !written) {
        return written;
    }
    if (events.finished) {
        events.finished();
    }
    return steps.install(package);
}

} // namespace vessa::update
