#include "platform/linux/http/CurlErrorText.h"

namespace nuvrel {

std::string curlErrorText(CURLcode code, const std::string& detail) {
    switch (code) {
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return "The network connection was lost.";
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "A server with the specified hostname could not be found.";
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        default:
            return detail.empty() ? curl_easy_strerror(code) : detail;
    }
}

}  // namespace nuvrel
