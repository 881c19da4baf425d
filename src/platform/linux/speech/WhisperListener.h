#pragma once
// Whether the program listening on the Whisper server's port is the server we started. The port
// is chosen before the server binds it, so another local user could take it first and receive
// every recording, or answer with words of its own.

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace nuvrel {

// The inodes of sockets that listen on 127.0.0.1:`port` and belong to `uid`, from the text of
// /proc/net/tcp.
std::vector<unsigned long> loopbackListeners(std::string_view procNetTcp, int port, uid_t uid);

// Whether process `pid`, or a process of the group it leads, holds socket `inode`.
bool processGroupHoldsSocket(pid_t pid, unsigned long inode);

// Both together, read from /proc now: our user's listener on `port`, held by `pid`'s group.
bool listenerBelongsTo(int port, pid_t pid);

}  // namespace nuvrel
