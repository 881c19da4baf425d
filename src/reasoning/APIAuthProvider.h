#pragma once
// Keeps the proxy route's access token valid before each proxy request.

#include "core/runtime/CancelToken.h"

namespace nuvrel {

class APIAuthProvider {
  public:
    virtual ~APIAuthProvider() = default;
    // Makes sure the stored access token is valid, refreshing it when needed. Throws when it
    // cannot; the error's what() is its localized description.
    virtual void refresh(const CancelToken& token) = 0;
};

}  // namespace nuvrel
