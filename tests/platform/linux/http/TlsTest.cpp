// TLS for real: a loopback HTTPS server whose certificate is signed by a certificate authority
// made for this test (with the openssl program) and issued for "localhost" only. Loopback
// addresses are not exempt from verification: the server is refused until its authority is
// trusted through the usual variables, and even then only under the name it was issued for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "core/Environment.h"
#include "core/Errors.h"
#include "platform/linux/http/CurlHttpTransport.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace nuvrel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TempDir;

// An authority and a server certificate it signed, for DNS name "localhost" only.
struct Certificates {
    TempDir dir;
    std::string authority = (dir / "ca.pem").string();
    std::string certificate = (dir / "server.pem").string();
    std::string key = (dir / "server.key").string();

    Certificates() {
        test::writeFile(dir / "san.ext", "subjectAltName=DNS:localhost\n");
        const std::string d = "'" + dir.path().string() + "'";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string script =
            "set -e; cd " + d + "; exec 2>openssl.log;" + " openssl req -x509" + ec +
            " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Nuvrel test CA';" + " openssl req" +
            ec + " -keyout server.key -out server.csr -subj '/CN=localhost';" +
            " openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
            " -out server.pem -days 2 -extfile san.ext";
        const int status = std::system(("sh -c \"" + script + "\"").c_str());
        if (status != 0)
            throw std::runtime_error("openssl failed: " + test::readFile(dir / "openssl.log"));
    }
};

TEST(TlsTest, LoopbackServersAreVerifiedAgainstTheTrustedAuthoritiesAndTheirName) {
    Certificates certs;
    HttpTestServer server(HttpTestServer::TlsFiles{certs.certificate, certs.key});
    server.on("GET", "/ping", [](const RecordedRequest&) {
        return HttpTestServer::Reply{200, R"({"ok":true})"};
    });
    const std::string byName = "https://localhost:" + std::to_string(server.port()) + "/ping";
    const std::string byAddress = server.baseUrl() + "/ping";  // not the certificate's name

    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string url;
        bool accepted;
        const char* refusal;  // part of the error when refused
    } cases[] = {
        {"system authorities only", {}, byName, false, "certificate"},
        {"authority in CURL_CA_BUNDLE", {{"CURL_CA_BUNDLE", certs.authority}}, byName, true, ""},
        {"authority in SSL_CERT_FILE", {{"SSL_CERT_FILE", certs.authority}}, byName, true, ""},
        {"CURL_CA_BUNDLE wins over SSL_CERT_FILE",
         {{"CURL_CA_BUNDLE", certs.authority}, {"SSL_CERT_FILE", "/nonexistent.pem"}},
         byName,
         true,
         ""},
        {"trusted authority, wrong host name",
         {{"CURL_CA_BUNDLE", certs.authority}},
         byAddress,
         false,
         "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapEnvironment env(c.env);
        CurlHttpTransport transport(1, env);
        HttpRequest request;
        request.url = c.url;
        request.timeoutSeconds = 10;
        const std::size_t before = server.requestCount();
        try {
            const auto response = transport.send(request, CancelToken());
            EXPECT_TRUE(c.accepted) << "answered " << response.status;
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, R"({"ok":true})");
        } catch (const TransportError& e) {
            EXPECT_FALSE(c.accepted) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            // The handshake failed: no request reached the server.
            EXPECT_EQ(server.requestCount(), before);
        }
    }
}

}  // namespace
}  // namespace nuvrel
