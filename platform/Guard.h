#pragma once
// guarded(f): wraps an event handler so that an error ends the event with an error box holding the error's text and
// the program goes on. Connect every handler through it.
#include "platform/AppError.h"
#include "platform/Prompts.h"

#include <exception>
#include <utility>

namespace guard {

void report(const std::exception &error);
void reportUnknown();

template <typename F> void run(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        report(e);
    } catch (...) {
        reportUnknown();
    }
}

} // namespace guard

template <typename F> auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) { guard::run([&] { f(std::forward<decltype(args)>(args)...); }); };
}
