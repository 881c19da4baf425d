#pragma once
// What a failed transfer says to the person using the app: curl's own texts ("transfer closed
// with outstanding read data remaining") reach the overlay through the transport error, so the
// failures people meet are put in plain words; the rest keep curl's text.

#include <curl/curl.h>

#include <string>

namespace nuvrel {

// `detail` is curl's error buffer for the transfer (may be empty).
std::string curlErrorText(CURLcode code, const std::string& detail);

}  // namespace nuvrel
