#pragma once
// What an operation that can fail gives back: its value, or an Error that says why. One type for
// the file operations, the safe saves, the backups and the level's readers and writers, so that a
// caller never loses the reason on the way up and every message can end with it.
//
// An Error holds what failed ("cannot replace data/cave.grf"), the system's reason where there is
// one (the call's errno) and the place (the file it concerns, when known). Its message is what a
// message to the user continues with: "cannot keep X in Y: " + error.message().

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pondrel {

// The system's words for an errno value ("No such file or directory").
std::string systemReason(int errorNumber);

class Error {
public:
    // `what` says what failed, or why, in words; `systemError` is the errno of the call that
    // failed (0 when the system gave none); `place` is the file or folder concerned.
    explicit Error(std::string what, int systemError = 0, std::filesystem::path place = {})
        : what_(std::move(what)), systemError_(systemError), place_(std::move(place))
    {
    }
    // A failure whose only words are the system's.
    static Error system(int errorNumber, std::filesystem::path place = {}) { return Error({}, errorNumber, std::move(place)); }

    // "what: the system's reason", or whichever of the two there is; never empty.
    std::string message() const;
    const std::string& what() const { return what_; }
    int systemError() const { return systemError_; }
    const std::filesystem::path& place() const { return place_; }

    // The same failure, described as part of a larger step: "context: message".
    Error within(const std::string& context) const { return Error(context + ": " + message(), 0, place_); }

private:
    std::string what_;
    int systemError_ = 0;
    std::filesystem::path place_;
};

// value() of a failure and error() of a success throw (std::bad_variant_access,
// std::bad_optional_access): asking for what is not there is a fault of the caller.
template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(state_); }
    // The error's message; empty on success.
    std::string message() const { return ok() ? std::string() : error().message(); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;  // success
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_.value(); }
    std::string message() const { return ok() ? std::string() : error_->message(); }

private:
    std::optional<Error> error_;
};

}  // namespace pondrel
