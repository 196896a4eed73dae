#pragma once
// A transport that keeps the window painted while a call waits: the request runs on a worker
// thread and the user-interface thread, which stays the only one that touches the screens,
// waits in a local event loop that takes no input (so the operator cannot start anything
// else) but lets the busy indicator appear and the window repaint. A call that answers at
// once does not enter the loop at all.

#include <memory>
#include <string>

#include "framework/remote/transport.hpp"

namespace desktop {

class BusyIndicator;

std::shared_ptr<framework::remote::Transport> makeWaitingTransport(
    std::shared_ptr<framework::remote::Transport> inner, BusyIndicator* busy);

// A call is waiting in the local event loop: views must not start operator actions then.
bool callWaiting();

// Every connection of the process goes through HTTP wrapped this way; an https:// server's
// certificate is verified against `caFile` (empty: the system's store).
void installWaitingTransports(BusyIndicator* busy, std::string caFile = {});

// The contract list's rest lands from the event loop while the operator works on its first
// page (framework/remote/frame_stream.hpp); a command that needs it whole waits as a call does.
// Part of installWaitingTransports.
void installStreamHost(BusyIndicator* busy);

}  // namespace desktop
