#pragma once
// A call that blocks (a libcurl exchange with a server) run on a thread of its own while the
// calling thread goes on with its events in a local loop, so that the window keeps drawing
// meanwhile. The call's result, or the exception it threw, comes back to the caller as if the
// call had run there.
//
// The caller sees to it that nothing else uses what the call uses until it returns; code that
// must use it anyway (a change of user ending the connection) first waits for the call with
// WaitForBlockingCalls().

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace BlockingCall {
// Runs call on a thread of its own and returns when it has ended; rethrows what it threw.
void Run(const std::function<void()>& call);
// Waits (without processing events) until no call started by Run is still running.
void WaitForAll();
// Whether a call started by Run is running.
bool Running();
// Gives up the calls now running (the program ends): each ends at its next look at
// Abandoned() (libcurl's progress callback looks several times a second) with an error.
// Calls started later are not affected.
void AbandonRunning();
// Whether the call running on this thread was given up; false outside a call of Run.
bool Abandoned();
} // namespace BlockingCall

template <class F> auto RunBlockingCall(F&& call) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        BlockingCall::Run([&] { call(); });
    } else {
        std::optional<Result> result;
        BlockingCall::Run([&] { result.emplace(call()); });
        return std::move(*result);
    }
}
