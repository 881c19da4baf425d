#include "platform/linux/speech/SpeechEngineChoice.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "core/Log.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/WhisperProvider.h"

namespace nuvrel {
namespace {

bool isExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name, const std::string& path) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (!isExecutableFile(name)) return std::nullopt;
        return std::filesystem::absolute(name).string();
    }
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty or relative entry names the working directory, which may be anyone's
        // (a downloads folder, a shared checkout): only absolute folders are searched.
        if (dir.empty() || dir.front() != '/') continue;
        const auto candidate = std::filesystem::path(dir) / name;
        if (isExecutableFile(candidate)) return std::filesystem::absolute(candidate).string();
    }
    return std::nullopt;
}

std::optional<std::pair<WhisperProgram, std::string>> findWhisperProgram(const Environment& env) {
    const std::string path = env.nonEmpty("PATH").value_or("");
    const std::pair<const char*, WhisperProgram> configured[] = {
        {"NUVREL_WHISPER_SERVER", WhisperProgram::server},
        {"NUVREL_WHISPER_CLI", WhisperProgram::cli}};
    for (const auto& [variable, program] : configured) {
        if (auto value = env.nonEmpty(variable)) {
            if (auto found = findExecutable(*value, path)) return std::pair(program, *found);
            nvLog("[Nuvrel] %s is not an executable program: %s", variable, value->c_str());
        }
    }
    const std::pair<const char*, WhisperProgram> onPath[] = {
        {"whisper-server", WhisperProgram::server}, {"whisper-cli", WhisperProgram::cli}};
    for (const auto& [name, program] : onPath) {
        if (auto found = findExecutable(name, path)) return std::pair(program, *found);
    }
    return std::nullopt;
}

std::unique_ptr<SpeechEngineProvider> makeSpeechEngineProvider(HttpTransport& http,
                                                               const Environment& env) {
    if (auto program = findWhisperProgram(env)) {
        WhisperSettings settings = WhisperSettings::fromEnvironment(env);
        if (settings.modelFolder.empty()) {
            nvLog("[Nuvrel] Speech engine: PocketSphinx (no HOME for the Whisper model)");
            return std::make_unique<PocketSphinxProvider>();
        }
        settings.program = program->first;
        settings.programPath = program->second;
        nvLog("[Nuvrel] Speech engine: Whisper (%s %s)",
              program->first == WhisperProgram::server ? "whisper-server" : "whisper-cli",
              program->second.c_str());
        return std::make_unique<WhisperProvider>(std::move(settings), http);
    }
    nvLog("[Nuvrel] Speech engine: PocketSphinx (no whisper-server or whisper-cli found)");
    return std::make_unique<PocketSphinxProvider>();
}

}  // namespace nuvrel
