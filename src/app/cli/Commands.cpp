#include "app/cli/Commands.h"

#include <iostream>

namespace nuvrel::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"version", "", runVersion},
        {"reply", "parse | assemble --frame X,Y,W,H --size W,H  (reply on stdin)", runReply},
        {"caption", "truncate  (text on stdin)", runCaption},
        {"keys", "describe|normalize|check COMBO", runKeys},
        {"prompt", "system --size W,H | user < input.json", runPrompt},
        {"hints", "< input.json", runHints},
        {"vision-size", "W H", runVisionSize},
        {"match", "QUERY < elements.json", runMatch},
        {"snap", "--point X,Y --caption TEXT --threshold N < elements.json", runSnap},
        {"mapping", "normalize TEXT | label-valid LABEL [ROLE]", runMapping},
        {"greeting", "TEXT", runGreeting},
        {"classify", "ID", runClassify},
        {"dhash", "FILE", runDhash},
        {"context", "", runContext},
        {"ax", "dump [--interactive] | time [--runs N]", runAx},
        {"capture", "[--display] --out FILE | time [--display] [--runs N]", runCapture},
        {"env", "parse < FILE", runEnv},
        {"jwt", "expired TOKEN|- [--now EPOCH] (- reads the token from standard input)", runJwt},
        {"ask", "[--act] QUESTION", runAsk},
        {"feedback", "good|bad [--id ID]", runFeedback},
        {"history", "[--limit N]", runHistory},
        {"simulate", "FILE", runSimulate},
        {"permissions", "", runPermissions},
        {"companion", "path --from X,Y (--target X,Y | --pointer X,Y --return)", runCompanion},
        {"overlay",
         "render --state following|listening|thinking|navigating|pointing|message|error "
         "[--text TEXT] [--streaming TEXT] [--at X,Y] [--size W,H] --out FILE.png",
         runOverlay},
        {"control", "listen-press|listen-release|listen-toggle|cancel|companion-toggle|act-toggle",
         runControl},
    };
    return all;
}

const Command* findCommand(const std::string& name) {
    for (const auto& c : commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

int usageError(const Command& command, const std::string& problem) {
    std::cerr << "nuvrel-cli " << command.name << ": " << problem << " (usage: nuvrel-cli "
              << command.name << (*command.usage ? " " : "") << command.usage << ")" << std::endl;
    return 2;
}

}  // namespace nuvrel::cli
