#pragma once
// Errors of the reasoning path. Their what() is the localized description shown to the user.

#include <stdexcept>
#include <string>

#include "core/UserTexts.h"

namespace nuvrel {

class NuvrelError : public std::runtime_error {
  public:
    enum class Kind {
        reasoningFailed,
        sessionExpired,
        transcriptionFailed,
        invalidResponse,
        noApiKey
    };

    static NuvrelError reasoningFailed(const std::string& text) {
        return {Kind::reasoningFailed, text, "AI reasoning failed: " + text};
    }
    static NuvrelError sessionExpired(const std::string& text) {
        return {Kind::sessionExpired, text,
                "Session expired \u2014 please sign in again (" + text + ")"};
    }
    static NuvrelError transcriptionFailed() {
        return {Kind::transcriptionFailed, {}, "Voice transcription failed"};
    }
    static NuvrelError invalidResponse() {
        return {Kind::invalidResponse, {}, "Could not parse AI response"};
    }
    static NuvrelError noApiKey() { return {Kind::noApiKey, {}, texts::notAuthenticated}; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    std::string localizedDescription() const { return what(); }

  private:
    NuvrelError(Kind kind, std::string payload, const std::string& message)
        : std::runtime_error(message), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

// Thrown by a task at a cancellation point once its handle was cancelled.
class CancellationError : public std::runtime_error {
  public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

// A transport-level failure (no connection, timeout, TLS); its text comes from the transport.
class TransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace nuvrel
