#include "core/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvrel {
namespace {

TEST(UrlTest, AcceptsOnlyAbsoluteHttpUrlsWithAHost) {
    const std::pair<std::string, bool> cases[] = {
        {"https://abc.supabase.co", true},
        {"http://127.0.0.1:8080/v1", true},
        {"HTTPS://Example.com/path?q=1#f", true},  // schemes are case-insensitive
        {"https://user:pw@host/", true},
        {"ftp://host/", false},
        {"https:/host", false},
        {"https://", false},
        {"https:///path", false},
        {"https://?q", false},
        {"https://user@", false},  // a user part is not a host
        {"https://:443/", false},
        {"https://host /", false},
        {"https://host/\tpath", false},
        {"https://host/\x7f", false},
        {" https://host/", false},
        {"", false},
    };
    for (const auto& [url, usable] : cases) EXPECT_EQ(isUsableHttpUrl(url), usable) << url;
}

TEST(UrlTest, PercentEncodesEverythingThatWouldEndOrChangeAQueryItem) {
    EXPECT_EQ(percentEncodeQueryValue("a b&c=d+e#f"), "a%20b%26c%3Dd%2Be%23f");
    EXPECT_EQ(percentEncodeQueryValue("-._~!$'()*,;:@/?"), "-._~!$'()*,;:@/?");
    EXPECT_EQ(percentEncodeQueryValue("\xC3\xA9"), "%C3%A9");
}

}  // namespace
}  // namespace nuvrel
