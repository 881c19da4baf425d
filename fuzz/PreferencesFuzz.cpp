// Feeds arbitrary bytes as the preferences file. Whatever the file holds, the store opens,
// answers reads, and a value written afterwards is what a fresh store reads back.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "core/Log.h"
#include "core/TemporaryFiles.h"
#include "platform/linux/store/FilePreferencesStore.h"

using namespace nuvrel;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LogCapture log;
    static const ScratchFolder folder("nuvrel-fuzz-preferences");
    const auto file = folder / "preferences.json";
    std::filesystem::remove(file.string() + ".corrupt");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        FilePreferencesStore store(file);
        for (const char* key : {"hasCompletedOnboarding", "userEmail", "whisperModel", ""}) {
            store.get(key);
        }
        store.set("companionEnabled", PreferenceValue(true));
        store.set("userEmail", PreferenceValue(std::string("a@example.org")));
    }
    FilePreferencesStore reread(file);
    check(reread.get("companionEnabled") == PreferenceValue(true));
    check(reread.get("userEmail") == PreferenceValue(std::string("a@example.org")));
    return 0;
}
