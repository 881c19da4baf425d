#include "platform/linux/speech/SpeechEngineChoice.h"

#include "core/Log.h"
#include "platform/linux/speech/PocketSphinxProvider.h"
#include "platform/linux/speech/WhisperProvider.h"

namespace nuvrel {

std::optional<std::pair<WhisperProgram, std::string>> findWhisperProgram(const Environment& env) {
    const std::string path = env.nonEmpty("PATH").value_or("");
    const std::pair<const char*, WhisperProgram> configured[] = {
        {"NUVREL_WHISPER_SERVER", WhisperProgram::server},
        {"NUVREL_WHISPER_CLI", WhisperProgram::cli}};
    for (const auto& [variable, program] : configured) {
        if (auto value = env.nonEmpty(variable)) {
            if (auto found = findExecutable(*value, path)) return std::pair(program, *found);
            nvLog(LogLevel::info, LogCategory::speech, "%s is not an executable program: %s",
                  variable, value->c_str());
        }
    }
    // The command line program listens on nothing; the server, reachable by anything on this
    // machine, only when it is all there is.
    const std::pair<const char*, WhisperProgram> onPath[] = {
        {"whisper-cli", WhisperProgram::cli}, {"whisper-server", WhisperProgram::server}};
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
            nvLog(LogLevel::info, LogCategory::speech,
                  "Speech engine: PocketSphinx (no HOME for the Whisper model)");
            return std::make_unique<PocketSphinxProvider>();
        }
        settings.program = program->first;
        settings.programPath = program->second;
        nvLog(LogLevel::info, LogCategory::speech, "Speech engine: Whisper (%s %s)",
              program->first == WhisperProgram::server ? "whisper-server" : "whisper-cli",
              program->second.c_str());
        return std::make_unique<WhisperProvider>(std::move(settings), http);
    }
    nvLog(LogLevel::info, LogCategory::speech,
          "Speech engine: PocketSphinx (no whisper-server or whisper-cli found)");
    return std::make_unique<PocketSphinxProvider>();
}

}  // namespace nuvrel
