// Behaves like whisper.cpp's whisper-server for the adapter tests. It records its arguments and
// each request next to its model file (-m) and answers as server.conf (same folder) says, one
// setting per line:
//   exit N          exit with N before listening (a model that does not load)
//   loading N       answer 503 to the first N health probes
//   status N        answer /inference with status N and {"error":"failed to process audio"}
//   text TEXT...    the transcription, exactly as written after one space
//   notext          answer /inference with JSON that has no "text"
//   crash           die from SIGKILL on the first /inference request
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", model, requestPath;
    int port = 8080;
    std::ostringstream args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        args << a << '\n';
        if (a == "--host" && i + 1 < argc) host = argv[i + 1];
        if (a == "--port" && i + 1 < argc) port = std::stoi(argv[i + 1]);
        if (a == "-m" && i + 1 < argc) model = argv[i + 1];
        if (a == "--request-path" && i + 1 < argc) requestPath = argv[i + 1];
    }
    const auto dir = std::filesystem::path(model).parent_path();
    std::ofstream(dir / "server-args.txt") << args.str();

    int loading = 0, status = 200;
    bool noText = false, crash = false;
    std::string text = "stub transcription";
    std::ifstream conf(dir / "server.conf");
    for (std::string key; conf >> key;) {
        if (key == "exit") {
            int code = 0;
            conf >> code;
            return code;
        }
        if (key == "loading") conf >> loading;
        if (key == "status") conf >> status;
        if (key == "notext") noText = true;
        if (key == "crash") crash = true;
        if (key == "text") {
            std::getline(conf, text);
            text = text.substr(1);  // the separator after the key
        }
    }

    // As whisper-server does: every endpoint below --request-path, /load among them, and
    // cross-origin requests answered.
    httplib::Server server;
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    server.Post(requestPath + "/load", [&](const httplib::Request&, httplib::Response& res) {
        std::ofstream(dir / "server-load.txt") << "load\n";
        res.set_content(R"({"status":"ok"})", "application/json");
    });
    server.Get(requestPath + "/health", [&](const httplib::Request&, httplib::Response& res) {
        if (loading > 0) {
            --loading;
            res.status = 503;
            res.set_content(R"({"status":"loading model"})", "application/json");
            return;
        }
        res.set_content(R"({"status":"ok"})", "application/json");
    });
    server.Post(
        requestPath + "/inference", [&](const httplib::Request& req, httplib::Response& res) {
            std::ofstream record(dir / "server-request.txt", std::ios::binary);
            record << "format=" << req.get_file_value("response_format").content << '\n';
            std::ofstream(dir / "server-received.wav", std::ios::binary)
                << req.get_file_value("file").content;
            if (crash) raise(SIGKILL);
            if (noText) {
                res.set_content(R"({"segments":[]})", "application/json");
                return;
            }
            if (status != 200) {
                res.status = status;
                res.set_content(R"({"error":"failed to process audio"})", "application/json");
                return;
            }
            res.set_content("{\"text\":\"" + text + "\"}", "application/json");
        });
    return server.listen(host, port) ? 0 : 1;
}
