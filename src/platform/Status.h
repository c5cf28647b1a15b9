#pragma once
// Success, or why an operation on files failed, in words that a message continues with: "cannot
// keep X in Y: " + reason(). Where the system said why, its words (strerror of the call's errno)
// are the reason, so that no message ends without one.

#include <string>
#include <utility>

namespace pondrel {

class [[nodiscard]] Status {
public:
    Status() = default;  // success

    static Status failure(std::string reason)
    {
        Status status;
        status.reason_ = reason.empty() ? std::string("it failed") : std::move(reason);
        return status;
    }
    // The system's words for `error` (an errno value).
    static Status systemFailure(int error);

    bool ok() const { return reason_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The system's words for an errno value ("No such file or directory").
std::string systemReason(int error);

}  // namespace pondrel
