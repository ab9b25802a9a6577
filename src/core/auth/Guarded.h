#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

namespace kelvara {

// Wraps a continuation so that it runs only while `context` exists: an answer that arrives after its
// receiver is gone is dropped. A null context or an empty function gives a continuation that does
// nothing (fire and forget).
template <typename... Args>
std::function<void(Args...)> guarded(QObject* context, std::function<void(Args...)> fn)
{
    if (!context || !fn)
        return [](Args...) {};
    return [guard = QPointer<QObject>(context), fn = std::move(fn)](Args... args) {
        if (guard)
            fn(std::forward<Args>(args)...);
    };
}

} // namespace kelvara
