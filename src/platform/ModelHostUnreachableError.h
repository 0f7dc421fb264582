#pragma once

#include "core/Error.h"

namespace vesk {

// A model download that got no answer from its host at all: no network, a host name that does not resolve, a
// refused or stalled connection. Unlike an answer the host gave (an HTTP error, a damaged file), this is
// something the user can act on at their end, so the views offer help with it.
class ModelHostUnreachableError : public Error {
public:
    using Error::Error;
};

}  // namespace vesk
