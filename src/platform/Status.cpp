/*
 * Turns errno values into the words a failed Status carries.
 */
#include "platform/Status.h"

#include <cstring>

namespace pondrel {

std::string systemReason(int error) { return std::strerror(error); }

Status Status::systemFailure(int error) { return failure(systemReason(error)); }

}  // namespace pondrel
