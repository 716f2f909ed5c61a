#pragma once

// AsyncValue<T>: what a watcher of an asynchronous member (future, async notifier, stream)
// sees. It is in one of three states, loading, data or error, and it carries the latest value
// it ever had through later loading and error states: a member that is rebuilding, or whose
// last attempt failed, still shows its previous value beside the loading flag or the error.
//
// A plain value type: copy it freely (the value is copied; Qt containers share theirs).

#include "core/state/state_error.h"

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace quenmar::state {

template<typename T>
class AsyncValue
{
public:
    enum class Status { Loading, Data, Error };

    // Loading, with no value yet.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_value.emplace(std::move(value));
        return v;
    }
    // An error with no previous value; `withError` keeps one.
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_error = std::move(error);
        return v;
    }

    // This value as loading, keeping the latest value (and dropping any error).
    AsyncValue asLoading() const
    {
        AsyncValue v;
        v.m_value = m_value;
        return v;
    }
    // This value as an error, keeping the latest value.
    AsyncValue withError(std::exception_ptr error) const
    {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_value = m_value;
        v.m_error = std::move(error);
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool isData() const { return m_status == Status::Data; }
    bool hasError() const { return m_status == Status::Error; }
    // Whether a value is at hand: the current one, or the previous one kept through loading
    // or an error.
    bool hasValue() const { return m_value.has_value(); }

    // The current or kept value, if any.
    const std::optional<T> &value() const { return m_value; }
    // The value when this is data; otherwise rethrows the error, or throws StateError while
    // loading.
    const T &requireValue() const
    {
        if (m_status == Status::Error)
            std::rethrow_exception(m_error);
        if (m_status == Status::Loading)
            throw StateError("the value is still loading");
        return *m_value;
    }
    // The error when this is an error state, otherwise null.
    std::exception_ptr error() const { return m_status == Status::Error ? m_error : nullptr; }
    // The error as an E when this is an error state holding one, otherwise null. The pointer
    // lives as long as the error (this value or a copy of it).
    template<typename E>
    const E *errorAs() const
    {
        if (m_status != Status::Error || !m_error)
            return nullptr;
        try {
            std::rethrow_exception(m_error);
        } catch (const E &e) {
            return &e;
        } catch (...) {
            return nullptr;
        }
    }

    friend bool operator==(const AsyncValue &a, const AsyncValue &b) requires std::equality_comparable<T>
    {
        return a.m_status == b.m_status && a.m_error == b.m_error && a.m_value == b.m_value;
    }

private:
    Status m_status = Status::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace quenmar::state
