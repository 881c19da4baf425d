#include "app/cli/RecordJsonInput.h"

#include <iostream>
#include <iterator>

namespace nuvrel::cli {

namespace {

using Json = nlohmann::json;

const Json* field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be " + expected);
}

void requireObject(const Json& json, const char* what) {
    if (!json.is_object()) throw std::invalid_argument(std::string(what) + " must be an object");
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
    const Json* v = field(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(key, "a string");
    return v->get<std::string>();
}

std::string string(const Json& object, const char* key) {
    return optionalString(object, key).value_or("");
}

bool boolean(const Json& object, const char* key, bool fallback) {
    const Json* v = field(object, key);
    if (!v) return fallback;
    if (!v->is_boolean()) wrongType(key, "true or false");
    return v->get<bool>();
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
    const Json* v = field(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) wrongType(key, "an integer");
    return v->get<std::int64_t>();
}

const Json* array(const Json& object, const char* key) {
    const Json* v = field(object, key);
    if (v && !v->is_array()) wrongType(key, "an array");
    return v;
}

}  // namespace

AXElementInfo elementFromJson(const Json& json) {
    requireObject(json, "an element");
    AXElementInfo e;
    e.index = optionalInteger(json, "index").value_or(0);
    e.role = ElementRole::fromWire(string(json, "role"));
    e.label = string(json, "label");
    if (const Json* frame = array(json, "frame")) {
        if (frame->size() != 4 || !std::all_of(frame->begin(), frame->end(),
                                               [](const Json& v) { return v.is_number(); })) {
            wrongType("frame", "[x, y, width, height]");
        }
        e.frame = {(*frame)[0].get<double>(), (*frame)[1].get<double>(), (*frame)[2].get<double>(),
                   (*frame)[3].get<double>()};
    }
    e.isEnabled = boolean(json, "is_enabled", true);
    e.roleDescription = string(json, "role_description");
    e.subrole = ElementSubrole::fromWire(string(json, "subrole"));
    e.isFocused = boolean(json, "is_focused", false);
    e.isSelected = boolean(json, "is_selected", false);
    e.value = optionalString(json, "value");
    e.placeholder = optionalString(json, "placeholder");
    e.parentLabel = optionalString(json, "parent_label");
    e.depth = optionalInteger(json, "depth").value_or(0);
    return e;
}

AppContext appContextFromJson(const Json& json) {
    requireObject(json, "\"app_context\"");
    AppContext context;
    context.appId = string(json, "bundle_id");
    context.appName = optionalString(json, "app_name").value_or("Unknown");
    context.windowTitle = optionalString(json, "window_title");
    if (auto raw = optionalString(json, "category")) {
        auto category = appCategoryFromRaw(*raw);
        if (!category) wrongType("category", "\"native\", \"electron\" or \"browser\"");
        context.category = *category;
    }
    context.isModal = boolean(json, "is_modal", false);
    context.modalTitle = optionalString(json, "modal_title");
    context.browserURL = optionalString(json, "browser_url");
    return context;
}

SessionMessage sessionMessageFromJson(const Json& json) {
    requireObject(json, "a history message");
    return SessionMessage{string(json, "role"), string(json, "content"), {}};
}

QuestionInput questionInputFromJson(const Json& json) {
    requireObject(json, "the input");
    QuestionInput input;
    input.question = string(json, "question");
    if (const Json* history = array(json, "history")) {
        for (const auto& m : *history) input.history.push_back(sessionMessageFromJson(m));
    }
    input.isWorkflowContinuation = boolean(json, "is_workflow_continuation", false);
    input.workflowStepNumber = optionalInteger(json, "workflow_step_number");
    input.workflowLog = optionalString(json, "workflow_log");
    if (const Json* context = field(json, "app_context")) {
        input.appContext = appContextFromJson(*context);
    }
    if (const Json* elements = array(json, "elements")) {
        for (const auto& e : *elements) input.elements.push_back(elementFromJson(e));
    }
    return input;
}

Json readJsonFromStdin() {
    const std::string text{std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>()};
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) throw std::invalid_argument("standard input is not a JSON document");
    return json;
}

}  // namespace nuvrel::cli
