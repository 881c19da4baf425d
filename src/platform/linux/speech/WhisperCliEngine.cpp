#include "platform/linux/speech/WhisperCliEngine.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Log.h"
#include "core/TemporaryFiles.h"
#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/SpeechAudio.h"
#include "platform/linux/speech/WhisperFailure.h"

namespace nuvrel {
namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string lastLine(const std::string& text) {
    const std::string t = trimmed(text);
    const auto nl = t.find_last_of('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace

std::string joinTranscriptLines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty()) continue;
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

WhisperCliEngine::WhisperCliEngine(WhisperSettings settings, std::string modelPath)
    : settings_(std::move(settings)), modelPath_(std::move(modelPath)) {}

std::vector<TranscriptionResult> WhisperCliEngine::transcribe(const std::string& wavPath) {
    const auto pcm = toSpeechPcm(readMonoAudio(wavPath));
    // A recording without a single sample (the input never started) has nothing to say.
    if (pcm.empty()) return {TranscriptionResult{}};
    ScratchFolder folder("nuvrel-whisper");
    const std::string audio = (folder / "audio.wav").string();
    const std::string outBase = (folder / "transcript").string();
    writeSpeechWav(audio, pcm);

    ChildProcess child({settings_.programPath, "-m", modelPath_, "-l", settings_.language, "-nt",
                        "-otxt", "-of", outBase, "-f", audio},
                       /*collectStderr=*/true);
    const auto exit = child.waitUntil(std::chrono::steady_clock::now() + settings_.transcribeLimit);
    if (!exit) {
        child.terminate(std::chrono::seconds(1));
        throw std::runtime_error("Whisper did not finish within " +
                                 describeSeconds(settings_.transcribeLimit));
    }
    if (!exit->success()) {
        nvLog(LogLevel::warning, LogCategory::speech, "whisper-cli failed (%s): %s",
              exit->describe().c_str(), lastLine(child.stderrText()).c_str());
        throw std::runtime_error(describeWhisperExit(*exit));
    }
    std::ifstream in(outBase + ".txt", std::ios::binary);
    if (!in) throw std::runtime_error("Whisper produced no transcript");
    std::stringstream text;
    text << in.rdbuf();
    return {TranscriptionResult{joinTranscriptLines(text.str())}};
}

}  // namespace nuvrel
