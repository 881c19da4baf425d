#pragma once

#include "app/cli/Command.h"

namespace nuvrel::cli {

const Command* findCommand(const std::string& name);

// One entry point per subcommand (each in its own file).
int runVersion(const std::vector<std::string>& args);
int runReply(const std::vector<std::string>& args);
int runCaption(const std::vector<std::string>& args);
int runKeys(const std::vector<std::string>& args);
int runPrompt(const std::vector<std::string>& args);
int runHints(const std::vector<std::string>& args);
int runVisionSize(const std::vector<std::string>& args);
int runMatch(const std::vector<std::string>& args);
int runSnap(const std::vector<std::string>& args);
int runMapping(const std::vector<std::string>& args);
int runGreeting(const std::vector<std::string>& args);
int runClassify(const std::vector<std::string>& args);
int runDhash(const std::vector<std::string>& args);
int runContext(const std::vector<std::string>& args);
int runAx(const std::vector<std::string>& args);
int runCapture(const std::vector<std::string>& args);
int runEnv(const std::vector<std::string>& args);
int runJwt(const std::vector<std::string>& args);
int runAsk(const std::vector<std::string>& args);
int runFeedback(const std::vector<std::string>& args);
int runHistory(const std::vector<std::string>& args);
int runSimulate(const std::vector<std::string>& args);
int runPermissions(const std::vector<std::string>& args);
int runCompanion(const std::vector<std::string>& args);
int runOverlay(const std::vector<std::string>& args);
int runControl(const std::vector<std::string>& args);

}  // namespace nuvrel::cli
