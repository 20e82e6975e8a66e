/*
 * Holds either a value or an error message, told apart by whether the optional is filled, so a
 * failure with an empty message is still a failure.
 */
#pragma once
// A value or an error message a user can act on.
#include <optional>
#include <string>
#include <utility>

namespace quillary::container {

struct Error {
    std::string message;
};

template <typename T> class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error.message)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Needs ok() to be true: dereferencing an empty optional is undefined behaviour.
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const std::string& error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

} // namespace quillary::container
