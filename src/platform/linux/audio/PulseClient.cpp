#include "platform/linux/audio/PulseClient.h"

#include <algorithm>

namespace nuvrel {
namespace {

bool contextDead(pa_context* c) {
    const pa_context_state_t s = pa_context_get_state(c);
    return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

}  // namespace

PulseClient::PulseClient() : loop_(pa_mainloop_new()) {}

PulseClient::~PulseClient() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

bool PulseClient::connect(const std::string& server, const std::string& clientName,
                          Deadline deadline, std::string& error) {
    if (!loop_) {
        error = "cannot create the audio main loop";
        return false;
    }
    context_ = pa_context_new(pa_mainloop_get_api(loop_), clientName.c_str());
    if (!context_) {
        error = "cannot create an audio server context";
        return false;
    }
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = "cannot connect to the audio server: " + lastError();
        return false;
    }
    const bool settled = runUntil(
        [this] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
        },
        deadline);
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
    error = settled ? "cannot connect to the audio server: " + lastError()
                    : std::string("the audio server did not answer in time");
    return false;
}

std::optional<PulseSourceInfo> PulseClient::defaultSource(Deadline deadline, std::string& error) {
    struct Query {
        bool haveServer = false;
        bool done = false;
        std::string defaultName;
        std::optional<PulseSourceInfo> source;
    } q;

    pa_operation* op = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<Query*>(user);
            if (info && info->default_source_name) q->defaultName = info->default_source_name;
            q->haveServer = true;
        },
        &q);
    if (op) pa_operation_unref(op);
    if (!op || !runUntil([&] { return q.haveServer; }, deadline)) {
        error = contextDead(context_) ? "the audio server connection failed: " + lastError()
                                      : std::string("the audio server did not answer in time");
        return std::nullopt;
    }
    if (q.defaultName.empty()) {
        error = "there is no default audio input";
        return std::nullopt;
    }

    op = pa_context_get_source_info_by_name(
        context_, q.defaultName.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            if (eol != 0) {
                q->done = true;
                return;
            }
            if (info) q->source = PulseSourceInfo{info->name, info->sample_spec.rate};
        },
        &q);
    if (op) pa_operation_unref(op);
    if (!op || !runUntil([&] { return q.done; }, deadline)) {
        error = contextDead(context_) ? "the audio server connection failed: " + lastError()
                                      : std::string("the audio server did not answer in time");
        return std::nullopt;
    }
    if (!q.source || q.source->sampleRate == 0) {
        error = "the default audio input \"" + q.defaultName + "\" is not available";
        return std::nullopt;
    }
    return q.source;
}

bool PulseClient::runUntil(const std::function<bool()>& done, Deadline deadline) {
    while (!done()) {
        if (context_ && contextDead(context_)) return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pa_mainloop_prepare(
                loop_, static_cast<int>(std::min<long long>(left.count(), 1'000'000))) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
            return false;
        }
    }
    return true;
}

bool PulseClient::iterate() {
    int ret = 0;
    return pa_mainloop_iterate(loop_, 1, &ret) >= 0 && !contextDead(context_);
}

void PulseClient::wakeup() {
    pa_mainloop_wakeup(loop_);
}

std::string PulseClient::lastError() const {
    return context_ ? pa_strerror(pa_context_errno(context_)) : "no context";
}

}  // namespace nuvrel
