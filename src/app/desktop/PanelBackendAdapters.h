#pragma once
// The panel's services over the program's own clients: sign-in, bug reports and clearing the
// history through the backend client (the local store answers when no backend is configured),
// and the own model's "Test" as one request over the shared HTTP session.

#include <memory>

#include "platform/HttpTransport.h"
#include "ui/panel/PanelBackend.h"

namespace nuvrel {

class SupabaseLogger;

// `transport` must outlive the services.
PanelBackend panelBackend(std::shared_ptr<SupabaseLogger> logger, HttpTransport& transport);

}  // namespace nuvrel
