#pragma once
// Result: what a call that can fail gives back, the value or the reason it failed, in words a user can
// act on. It is the one way this code reports a failure (README, "Errors"), shaped like C++23's
// std::expected. The message is UTF-8 text (std::string) below Qt and a QString in the Qt programs.
//
// Reading the value of a failed result is a fault in the caller and stops the program at once, in every
// build, rather than reading what is not there. The reason of a sound result is empty, so that a check
// may name it whatever the outcome (`QVERIFY2(loaded, loaded.error().c_str())`).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quillary {

// The reason a call failed: `return Error{"the book file is damaged"};`
template <typename Message = std::string> struct Error { Message message; };
template <typename M> Error(M) -> Error<M>;
Error(const char*)->Error<std::string>;

namespace detail {
[[noreturn]] inline void valueOfFailedResult() {
    std::fputs("quillary: internal fault: the value of a failed result was read\n", stderr);
    std::abort();
}
} // namespace detail

template <typename T, typename Message = std::string> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    template <typename M, typename = std::enable_if_t<std::is_constructible_v<Message, M>>>
    Result(Error<M> error) : m_error(std::move(error.message)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() & { return check(), *m_value; }
    const T& value() const& { return check(), *m_value; }
    T&& value() && { return check(), std::move(*m_value); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why the call failed; empty for a sound result.
    const Message& error() const { return m_error; }

private:
    void check() const {
        if (!ok())
            detail::valueOfFailedResult();
    }

    std::optional<T> m_value;
    Message m_error;
};

// A call that gives nothing back but may fail: `return {};` when it did what it should.
template <typename Message> class [[nodiscard]] Result<void, Message> {
public:
    Result() = default;
    template <typename M, typename = std::enable_if_t<std::is_constructible_v<Message, M>>>
    Result(Error<M> error) : m_failed(true), m_error(std::move(error.message)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    const Message& error() const { return m_error; }

private:
    bool m_failed = false;
    Message m_error;
};

} // namespace quillary
