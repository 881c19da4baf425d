#include "app/simulate/Scenario.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace nuvrel {

namespace {

using Json = nlohmann::json;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ScenarioError(where + ": " + what);
}

const Json* field(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void requireObject(const Json& value, const std::string& where) {
    if (!value.is_object()) fail(where, "expected an object");
}

std::string text(const Json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a string");
    return value.get<std::string>();
}

bool flag(const Json& value, const std::string& where) {
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>();
}

double real(const Json& value, const std::string& where) {
    if (!value.is_number()) fail(where, "expected a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) fail(where, "expected a finite number");
    return v;
}

std::int64_t integer(const Json& value, const std::string& where) {
    if (!value.is_number_integer()) fail(where, "expected an integer");
    return value.get<std::int64_t>();
}

std::int64_t time(const Json& value, const std::string& where) {
    const std::int64_t t = integer(value, where);
    // Ten days of virtual time are plenty; beyond that a typo is likelier than a scenario.
    if (t < 0 || t > 864'000'000) fail(where, "expected milliseconds from 0 to 864000000");
    return t;
}

std::vector<double> numbers(const Json& value, std::size_t count, const std::string& where) {
    if (!value.is_array() || value.size() != count)
        fail(where, "expected an array of " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(real(value[i], where + "[" + std::to_string(i) + "]"));
    return out;
}

Point point(const Json& value, const std::string& where) {
    const auto v = numbers(value, 2, where);
    return {v[0], v[1]};
}

Rect rect(const Json& value, const std::string& where) {
    const auto v = numbers(value, 4, where);
    if (v[2] < 0 || v[3] < 0) fail(where, "width and height must not be negative");
    return {v[0], v[1], v[2], v[3]};
}

ScenarioScreen readScreen(const Json& value, const std::string& where) {
    requireObject(value, where);
    ScenarioScreen s;
    s.appId = text(value.value("app_id", Json("")), where + ".app_id");
    s.appName = text(value.value("app_name", Json(s.appId)), where + ".app_name");
    s.title = text(value.value("title", Json("")), where + ".title");
    s.window = Rect{0, 0, 1280, 800};
    if (const Json* w = field(value, "window")) {
        s.window = rect(*w, where + ".window");
        // The window's picture is made at this size: a display's bound keeps it in memory.
        if (s.window.width > 16384 || s.window.height > 16384)
            fail(where + ".window", "width and height must not exceed 16384");
    }
    if (const Json* elements = field(value, "elements")) {
        if (!elements->is_array()) fail(where + ".elements", "expected an array");
        for (std::size_t i = 0; i < elements->size(); ++i) {
            const std::string at = where + ".elements[" + std::to_string(i) + "]";
            const Json& e = (*elements)[i];
            requireObject(e, at);
            const Json* role = field(e, "role");
            const Json* frame = field(e, "frame");
            if (!role || !frame) fail(at, "needs \"role\" and \"frame\"");
            s.elements.push_back({ElementRole::fromWire(text(*role, at + ".role")),
                                  text(e.value("label", Json("")), at + ".label"),
                                  rect(*frame, at + ".frame")});
        }
    }
    return s;
}

ScenarioVoiceModel readVoiceModel(const Json& value, const std::string& where) {
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (s == "ready") return VoiceModels::Ready{};
        if (s == "loading") return VoiceModels::Loading{};
        if (s == "not_loaded") return VoiceModels::NotLoaded{};
        fail(where, "unknown state \"" + s + "\"");
    }
    if (value.is_object() && value.size() == 1) {
        if (const Json* p = field(value, "downloading")) {
            const double progress = real(*p, where + ".downloading");
            if (progress < 0 || progress > 1) fail(where + ".downloading", "expected 0 to 1");
            return VoiceModels::Downloading{progress};
        }
        if (const Json* e = field(value, "error"))
            return VoiceModels::Error{text(*e, where + ".error")};
    }
    fail(where,
         "expected \"ready\", \"loading\", \"not_loaded\", {\"downloading\": p} or "
         "{\"error\": text}");
}

ScenarioReply reply(const Json& value, const std::string& where) {
    ScenarioReply r;
    if (value.is_string()) {
        r.streamed = value.get<std::string>();
        return r;
    }
    requireObject(value, where);
    const Json* status = field(value, "status");
    if (!status) fail(where, "needs \"status\"");
    const std::int64_t code = integer(*status, where + ".status");
    if (code < 100 || code > 599) fail(where + ".status", "expected an HTTP status");
    r.status = static_cast<int>(code);
    r.body = text(value.value("body", Json("")), where + ".body");
    return r;
}

ScenarioMapping mapping(const Json& value, const std::string& where) {
    requireObject(value, where);
    ScenarioMapping m;
    for (const char* key : {"app_bundle_id", "query_pattern", "element_label"})
        if (!field(value, key)) fail(where, std::string("needs \"") + key + "\"");
    m.appId = text(value["app_bundle_id"], where + ".app_bundle_id");
    m.queryPattern = text(value["query_pattern"], where + ".query_pattern");
    m.elementLabel = text(value["element_label"], where + ".element_label");
    if (const Json* role = field(value, "element_role"); role && !role->is_null())
        m.elementRole = text(*role, where + ".element_role");
    if (const Json* good = field(value, "good_count"))
        m.goodCount = integer(*good, where + ".good_count");
    if (const Json* bad = field(value, "bad_count"))
        m.badCount = integer(*bad, where + ".bad_count");
    return m;
}

const std::map<std::string, ScenarioEvent::Kind>& eventKinds() {
    static const std::map<std::string, ScenarioEvent::Kind> kinds = {
        {"press", ScenarioEvent::Kind::press},
        {"release", ScenarioEvent::Kind::release},
        {"cancel", ScenarioEvent::Kind::cancel},
        {"feedback", ScenarioEvent::Kind::feedback},
        {"act_toggle", ScenarioEvent::Kind::actToggle},
        {"companion_toggle", ScenarioEvent::Kind::companionToggle},
        {"pointer", ScenarioEvent::Kind::pointer},
        {"screen", ScenarioEvent::Kind::screen},
    };
    return kinds;
}

ScenarioEvent event(const Json& value, const std::string& where) {
    requireObject(value, where);
    const Json* at = field(value, "at");
    if (!at) fail(where, "needs \"at\"");
    const Json* what = field(value, "do");
    if (!what) fail(where, "needs \"do\"");
    ScenarioEvent e;
    e.at = time(*at, where + ".at");
    const std::string name = text(*what, where + ".do");
    const auto kind = eventKinds().find(name);
    if (kind == eventKinds().end()) fail(where + ".do", "unknown event \"" + name + "\"");
    e.kind = kind->second;
    switch (e.kind) {
        case ScenarioEvent::Kind::release:
            if (const Json* speech = field(value, "speech"); speech && !speech->is_null())
                e.speech = text(*speech, where + ".speech");
            break;
        case ScenarioEvent::Kind::feedback: {
            const Json* v = field(value, "value");
            if (!v) fail(where, "needs \"value\"");
            e.feedback = text(*v, where + ".value");
            if (e.feedback != "good" && e.feedback != "bad")
                fail(where + ".value", "expected \"good\" or \"bad\"");
            break;
        }
        case ScenarioEvent::Kind::pointer: {
            const Json* to = field(value, "to");
            if (!to) fail(where, "needs \"to\"");
            e.to = point(*to, where + ".to");
            break;
        }
        case ScenarioEvent::Kind::screen: {
            const Json* s = field(value, "screen");
            if (!s) fail(where, "needs \"screen\"");
            e.screen = readScreen(*s, where + ".screen");
            break;
        }
        default:
            break;
    }
    return e;
}

}  // namespace

Scenario Scenario::parse(const Json& json) {
    requireObject(json, "scenario");
    Scenario s;
    if (const Json* v = field(json, "signed_in")) s.signedIn = flag(*v, "signed_in");
    if (const Json* v = field(json, "router_key")) s.routerKey = text(*v, "router_key");
    if (const Json* v = field(json, "act_mode")) s.actMode = flag(*v, "act_mode");
    if (const Json* v = field(json, "companion")) s.companion = flag(*v, "companion");
    if (const Json* v = field(json, "permissions")) s.permissions = flag(*v, "permissions");
    if (const Json* v = field(json, "voice_model"))
        s.voiceModel = readVoiceModel(*v, "voice_model");
    if (const Json* v = field(json, "streamed_speech"))
        s.streamedSpeech = flag(*v, "streamed_speech");
    if (const Json* v = field(json, "display")) {
        const Point size = point(*v, "display");
        if (size.x < 1 || size.y < 1 || size.x > 16384 || size.y > 16384)
            fail("display", "expected a size from 1 to 16384");
        s.display = {size.x, size.y};
    }
    if (const Json* v = field(json, "pointer")) s.pointer = point(*v, "pointer");
    if (const Json* v = field(json, "mappings")) {
        if (!v->is_array()) fail("mappings", "expected an array");
        for (std::size_t i = 0; i < v->size(); ++i)
            s.mappings.push_back(mapping((*v)[i], "mappings[" + std::to_string(i) + "]"));
    }
    if (const Json* v = field(json, "screen"); v && !v->is_null())
        s.screen = readScreen(*v, "screen");
    if (const Json* v = field(json, "replies")) {
        if (!v->is_array()) fail("replies", "expected an array");
        for (std::size_t i = 0; i < v->size(); ++i)
            s.replies.push_back(reply((*v)[i], "replies[" + std::to_string(i) + "]"));
    }
    const Json* events = field(json, "events");
    if (!events) fail("scenario", "needs \"events\"");
    if (!events->is_array()) fail("events", "expected an array");
    std::int64_t last = 0;
    for (std::size_t i = 0; i < events->size(); ++i) {
        s.events.push_back(event((*events)[i], "events[" + std::to_string(i) + "]"));
        last = std::max(last, s.events.back().at);
    }
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    s.until = last + 10'000;
    if (const Json* v = field(json, "until")) s.until = time(*v, "until");
    return s;
}

}  // namespace nuvrel
