// One row of the command table and the glue that turns a plain command body into it.
//
// A body is an ordinary function. Its leading parameters may be the values the application hands
// to commands (taken in this order when present):
//   std::shared_ptr<state::EngineState>   the managed engine state       (error-text name "state")
//   std::shared_ptr<ToolStreams>   the managed stream registry    (error-text name "streams")
//   platform::App&                 the running application
//   boost::asio::any_io_executor   the async runtime's executor (stream starts spawn their task on it)
//   LaterReply                     (inline rows) the call's reply, for a body that answers later
//                                  from work it started; such a body returns void
//   CallerPage                     the calling page: still there?, files its dialogs chose
// and the rest are its keyed arguments, in decode order, each named by one key of the row:
//   std::string (or std::string_view), integers, double, bool, Json (any value), std::optional<X>,
//   std::vector<X>,
//   a record with `static Decoded<R> from_json(const Json&)`, std::shared_ptr<platform::Channel>.
// It returns its result (T, std::optional<T>, std::vector<T>, void), or std::expected<T, VessaError>
// or std::expected<T, std::string> when it can fail; a body of a task row may also be a coroutine
// returning boost::asio::awaitable of any of these. Adding a command is one row:
//   task_command<&get_history, "targetId", "range">("get_history"),
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "desktop/dispatch/arguments.hpp"
#include "desktop/dispatch/reply.hpp"
#include "desktop/managed_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

enum class Run { inline_call, task };

// The reply of an inline call whose body hands its work to another thread (a child process the
// event loop must not wait for) and answers when that work ends. Any thread may answer, once.
class LaterReply {
public:
    explicit LaterReply(std::shared_ptr<platform::Reply> reply) : reply_(std::move(reply)) {}
    void resolve(Json value) const { reply_->resolve(std::move(value)); }
    void reject(Json value) const { reply_->reject(std::move(value)); }
    // Success as null, a failure as its text.
    void answer(const std::expected<void, std::string>& outcome) const
    {
        if (outcome) {
            resolve(Json(nullptr));
        } else {
            reject(Json(outcome.error()));
        }
    }

private:
    std::shared_ptr<platform::Reply> reply_;
};

// Everything one call brings to a command body. The managed values are taken when the call
// arrives, on the event loop's thread.
struct Invocation {
    platform::App* app = nullptr;
    platform::Call call;
    ManagedState managed;
    boost::asio::any_io_executor runtime;
};

// What a body may know of the page that called it: whether it is still there (so that a long run
// can stop when it goes), and which files the native dialogs handed to it.
struct CallerPage {
    std::function<bool()> present_check;
    std::function<bool(std::string_view, bool)> dialog_check;

    bool present() const { return !present_check || present_check(); }
    bool dialog_chose(std::string_view path, bool for_writing) const
    {
        return dialog_check && dialog_check(path, for_writing);
    }
};

struct Command {
    std::string_view name;
    Run run;
    void (*run_inline)(Invocation&);                          // inline rows
    boost::asio::awaitable<void> (*run_task)(Invocation);    // task rows
};

// A string usable as a template argument, so that a row's keys are checked against its body's
// parameters when the program is built.
template <std::size_t N>
struct Key {
    char text[N];
    constexpr Key(const char (&from)[N]) { std::copy_n(from, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The text of a failure that escaped a body as an exception, in the body's own error form.
std::string escaped_failure_text(std::exception_ptr failure);
std::string unready_state(std::string_view command, std::string_view parameter);

namespace detail {

template <class T>
struct Awaited {
    using type = T;
    static constexpr bool is_awaitable = false;
};
template <class T>
struct Awaited<boost::asio::awaitable<T>> {
    using type = T;
    static constexpr bool is_awaitable = true;
};

template <class F>
struct Signature;
template <class R, class... Args>
struct Signature<R (*)(Args...)> {
    using result = R;
    using arguments = std::tuple<Args...>;
};

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class P>
constexpr bool is_engine = std::is_same_v<Bare<P>, std::shared_ptr<state::EngineState>>;
template <class P>
constexpr bool is_streams = std::is_same_v<Bare<P>, std::shared_ptr<ToolStreams>>;
template <class P>
constexpr bool is_app = std::is_same_v<Bare<P>, platform::App>;
template <class P>
constexpr bool is_executor = std::is_same_v<Bare<P>, boost::asio::any_io_executor>;
template <class P>
constexpr bool is_later_reply = std::is_same_v<Bare<P>, LaterReply>;
template <class P>
constexpr bool is_caller = std::is_same_v<Bare<P>, CallerPage>;
template <class P>
constexpr bool is_managed =
    is_engine<P> || is_streams<P> || is_app<P> || is_executor<P> || is_later_reply<P> || is_caller<P>;

template <class Tuple>
struct AnswersLater;
template <class... Args>
struct AnswersLater<std::tuple<Args...>> {
    static constexpr bool value = (is_later_reply<Args> || ...);
};

// How a parameter is held between decoding and the call; a text parameter taken as a view is
// held as a string that outlives the body's run.
template <class P>
using Slot = std::conditional_t<is_app<P>, std::reference_wrapper<platform::App>,
    std::conditional_t<std::is_same_v<Bare<P>, std::string_view>, std::string, Bare<P>>>;

template <class... Args>
constexpr std::size_t managed_count()
{
    std::size_t count = 0;
    bool leading = true;
    ((leading = leading && is_managed<Args>, count += leading ? 1 : 0), ...);
    return count;
}

template <class... Args>
constexpr bool managed_lead()
{
    return ((is_managed<Args> ? 1 : 0) + ... + 0) == managed_count<Args...>();
}

template <class P>
std::expected<Slot<P>, std::string> decode_managed(Invocation& invocation)
{
    if constexpr (is_app<P>) {
        return std::ref(*invocation.app);
    } else if constexpr (is_executor<P>) {
        return invocation.runtime;
    } else if constexpr (is_later_reply<P>) {
        return LaterReply(invocation.call.reply);
    } else if constexpr (is_caller<P>) {
        return CallerPage{invocation.call.page_present, invocation.call.dialog_chose};
    } else if constexpr (is_engine<P>) {
        if (!invocation.managed.engine) {
            return std::unexpected(unready_state(invocation.call.command, "state"));
        }
        return invocation.managed.engine;
    } else {
        if (!invocation.managed.streams) {
            return std::unexpected(unready_state(invocation.call.command, "streams"));
        }
        return invocation.managed.streams;
    }
}

// Decodes every parameter in order, stopping at the first failure; then runs `then` with them.
template <auto Body, Key... Keys>
struct Binder {
    using Sig = Signature<decltype(Body)>;
    using Result = typename Sig::result;

    template <class... Args>
    static std::optional<std::tuple<std::optional<Slot<Args>>...>> decode_all(
        Invocation& invocation, std::string& error, std::tuple<Args...>*)
    {
        constexpr std::size_t managed = managed_count<Args...>();
        static_assert(managed_lead<Args...>(), "managed values come before the keyed arguments");
        static_assert(sizeof...(Args) - managed == sizeof...(Keys), "one key per keyed argument");
        constexpr std::string_view keys[] = {Keys.view()..., ""};

        std::tuple<std::optional<Slot<Args>>...> slots;
        bool ok = true;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((ok = ok && [&] {
                using P = std::tuple_element_t<I, std::tuple<Args...>>;
                auto decoded = [&]() -> std::expected<Slot<P>, std::string> {
                    if constexpr (I < managed) {
                        return decode_managed<P>(invocation);
                    } else {
                        return decode_argument<Slot<P>>(invocation.call, keys[I - managed]);
                    }
                }();
                if (!decoded) {
                    error = std::move(decoded.error());
                    return false;
                }
                std::get<I>(slots).emplace(std::move(*decoded));
                return true;
            }()), ...);
        }(std::index_sequence_for<Args...>{});
        if (!ok) {
            return std::nullopt;
        }
        return slots;
    }

    template <class Slots>
    static Result call(Slots& slots)
    {
        return std::apply([](auto&... slot) -> Result { return Body(std::move(*slot)...); }, slots);
    }
};

template <class R>
void reply_error(platform::Reply& reply, const std::string& text)
{
    using Outcome = typename Awaited<R>::type;
    if constexpr (IsExpected<Outcome>::value) {
        if constexpr (std::is_same_v<typename Outcome::error_type, VessaError>) {
            reply.reject(VessaError::internal(text).to_json());
            return;
        }
    }
    reply.reject(Json(text));
}

template <auto Body, Key... Keys>
void run_inline(Invocation& invocation)
{
    using B = Binder<Body, Keys...>;
    static_assert(!Awaited<typename B::Result>::is_awaitable, "an inline command answers before it returns");
    platform::Reply& reply = *invocation.call.reply;
    std::string error;
    auto slots = B::decode_all(invocation, error, static_cast<typename B::Sig::arguments*>(nullptr));
    if (!slots) {
        reply.reject(Json(error));
        return;
    }
    constexpr bool answers_later = AnswersLater<typename B::Sig::arguments>::value;
    static_assert(!answers_later || std::is_void_v<typename B::Result>, "a body that answers later returns void");
    try {
        if constexpr (answers_later) {
            B::call(*slots);
        } else if constexpr (std::is_void_v<typename B::Result>) {
            B::call(*slots);
            reply.resolve(Json(nullptr));
        } else {
            send_outcome(reply, B::call(*slots));
        }
    } catch (...) {
        // Answered unless the body already did (a reply takes only its first answer).
        reply_error<typename B::Result>(reply, escaped_failure_text(std::current_exception()));
    }
}

template <auto Body, Key... Keys>
boost::asio::awaitable<void> run_task(Invocation invocation)
{
    using B = Binder<Body, Keys...>;
    using Result = typename B::Result;
    static_assert(!AnswersLater<typename B::Sig::arguments>::value, "a task answers when it ends");
    platform::Reply& reply = *invocation.call.reply;
    std::string error;
    auto slots = B::decode_all(invocation, error, static_cast<typename B::Sig::arguments*>(nullptr));
    if (!slots) {
        reply.reject(Json(error));
        co_return;
    }
    std::optional<std::string> escaped;
    try {
        if constexpr (Awaited<Result>::is_awaitable) {
            using Outcome = typename Awaited<Result>::type;
            if constexpr (std::is_void_v<Outcome>) {
                co_await B::call(*slots);
                reply.resolve(Json(nullptr));
            } else {
                send_outcome(reply, co_await B::call(*slots));
            }
        } else if constexpr (std::is_void_v<Result>) {
            B::call(*slots);
            reply.resolve(Json(nullptr));
        } else {
            send_outcome(reply, B::call(*slots));
        }
    } catch (...) {
        escaped = escaped_failure_text(std::current_exception());
    }
    if (escaped) {
        reply_error<Result>(reply, *escaped);
    }
}

} // namespace detail

// A row answered on the event loop's thread before the dispatcher returns.
template <auto Body, Key... Keys>
constexpr Command inline_command(std::string_view name)
{
    return Command{name, Run::inline_call, &detail::run_inline<Body, Keys...>, nullptr};
}

// A row run as a detached task on the async runtime; it answers when the task ends.
template <auto Body, Key... Keys>
constexpr Command task_command(std::string_view name)
{
    return Command{name, Run::task, nullptr, &detail::run_task<Body, Keys...>};
}

} // namespace vessa::desktop
