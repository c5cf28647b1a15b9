/*
 * Puts failures into words, joining the description with the system's reason and falling back to
 * whichever one exists.
 */
#include "platform/Result.h"

#include <cstring>

namespace pondrel {

std::string systemReason(int errorNumber) { return std::strerror(errorNumber); }

std::string Error::message() const
{
    if (systemError_ == 0)
        return what_.empty() ? std::string("it failed") : what_;
    return what_.empty() ? systemReason(systemError_) : what_ + ": " + systemReason(systemError_);
}

}  // namespace pondrel
