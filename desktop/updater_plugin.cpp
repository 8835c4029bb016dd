#include "desktop/updater_plugin.hpp"

#include <thread>

#include "desktop/dispatch/arguments.hpp"
#include "desktop/self_update_build.hpp"

namespace vessa::desktop {

namespace {

constexpr std::string_view kCheck = "plugin:updater|check";
constexpr std::string_view kDownloadAndInstall = "plugin:updater|download_and_install";
constexpr std::string_view kUnderWay = "an update is already under way";

Json offer_record(std::uint64_t rid, const update::UpdateOffer& offer)
{
    Json record = Json::object();
    record["rid"] = rid;
    record["currentVersion"] = offer.current_version;
    record["version"] = offer.version;
    record["date"] = offer.date ? Json(*offer.date) : Json(nullptr);
    record["body"] = offer.body ? Json(*offer.body) : Json(nullptr);
    record["rawJson"] = offer.raw_json;
    return record;
}

Json progress_message(std::string_view event, Json data)
{
    Json message = Json::object();
    message["event"] = event;
    if (!data.is_null()) {
        message["data"] = std::move(data);
    }
    return message;
}

} // namespace

UpdaterPlugin::UpdaterPlugin(update::UpdaterSettings settings, update::PackageSteps steps)
    : shared_(std::make_shared<Shared>())
{
    shared_->settings = std::move(settings);
    shared_->steps = std::move(steps);
}

std::shared_ptr<UpdaterPlugin> UpdaterPlugin::for_this_build()
{
    auto build = self_update_build();
    update::UpdaterSettings settings;
    settings.endpoint_template = std::string(build.endpoint_template);
    settings.public_key_base64 = std::string(build.public_key_base64);
    settings.current_version = std::string(build.version);
    settings.arch = std::string(platform::debian_architecture());
    settings.package = build.packaged.package;
    update::PackageSteps steps{&platform::read_package_fields, std::move(build.install)};
    return std::make_shared<UpdaterPlugin>(std::move(settings), std::move(steps));
}

bool UpdaterPlugin::handle(platform::Call call)
{
    if (call.command == kCheck) {
        check(std::move(call));
        return true;
    }
    if (call.command == kDownloadAndInstall) {
        download_and_install(std::move(call));
        return true;
    }
    return false;
}

bool UpdaterPlugin::Shared::begin()
{
    std::lock_guard lock(mutex);
    if (busy) {
        return false;
    }
    busy = true;
    return true;
}

void UpdaterPlugin::Shared::end()
{
    std::lock_guard lock(mutex);
    busy = false;
}

void UpdaterPlugin::check(platform::Call call)
{
    if (!shared_->begin()) {
        return call.reply->reject(Json(std::string(kUnderWay)));
    }
    std::thread([shared = shared_, reply = call.reply] {
        auto offer = update::check_for_update(shared->settings);
        std::optional<std::uint64_t> rid;
        {
            std::lock_guard lock(shared->mutex);
            shared->busy = false;
            if (offer && *offer) {
                rid = shared->next_rid++;
                shared->offer.emplace(*rid, **offer);
            }
        }
        if (!offer) {
            return reply->reject(Json(offer.error()));
        }
        if (!rid) {
            return reply->resolve(Json(nullptr));
        }
        reply->resolve(offer_record(*rid, **offer));
    }).detach();
}

void UpdaterPlugin::download_and_install(platform::Call call)
{
    const std::string command(kDownloadAndInstall);
    auto rid_member = find_argument(call, "rid");
    auto channel_member = find_argument(call, "onEvent");
    if (!rid_member || !channel_member) {
        return call.reply->reject(Json(!rid_member ? rid_member.error() : channel_member.error()));
    }
    if (*rid_member == nullptr || !(*rid_member)->is_number_unsigned()) {
        return call.reply->reject(Json(invalid_args(command, "rid", "expected a resource id")));
    }
    if (*channel_member == nullptr) {
        return call.reply->reject(Json(missing_key(command, "onEvent")));
    }
    auto channel = decode_channel(call, "onEvent", **channel_member);
    if (!channel) {
        return call.reply->reject(Json(channel.error()));
    }
    std::optional<update::UpdateOffer> offer;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->busy) {
            return call.reply->reject(Json(std::string(kUnderWay)));
        }
        if (shared_->offer && shared_->offer->first == (*rid_member)->get<std::uint64_t>()) {
            offer = std::move(shared_->offer->second);
            shared_->offer.reset();
            shared_->busy = true;
        }
    }
    if (!offer) {
        return call.reply->reject(Json(std::string("resource id not found: the update was checked in another session")));
    }
    std::thread([shared = shared_, reply = call.reply, channel = *channel, offer = std::move(*offer)] {
        update::DownloadEvents events;
        events.started = [&](std::optional<std::uint64_t> length) {
            Json data = Json::object();
            if (length) {
                data["contentLength"] = *length;
            }
            channel->send(progress_message("Started", std::move(data)));
        };
        events.progress = [&](std::uint64_t chunk) {
            channel->send(progress_message("Progress", Json{{"chunkLength", chunk}}));
        };
        events.finished = [&] { channel->send(progress_message("Finished", Json(nullptr))); };
        auto outcome = update::download_and_install(shared->settings, offer, events, shared->steps);
        shared->end();
        if (!outcome) {
            return reply->reject(Json(outcome.error()));
        }
        reply->resolve(Json(nullptr));
    }).detach();
}

} // namespace vessa::desktop
