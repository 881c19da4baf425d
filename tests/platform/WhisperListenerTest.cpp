// Whether the listener on the Whisper server's port is the server we started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/speech/ChildProcess.h"
#include "platform/linux/speech/WhisperListener.h"

namespace nuvrel {
namespace {

TEST(WhisperListenerTest, ReadsOurLoopbackListenersFromProcNetTcp) {
    const std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4343 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 00000000:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4444 1 0000000000000000 100 0 0 10 0\n"
        "   3: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001 "
        "       0 4545 1 0000000000000000 100 0 0 10 0\n"
        "   4: garbage\n";
    EXPECT_EQ(loopbackListeners(text, 8080, 1000), std::vector<unsigned long>{4242});
    EXPECT_TRUE(loopbackListeners(text, 8081, 1000).empty());  // any address; another user's
    EXPECT_EQ(loopbackListeners(text, 8081, 1001), std::vector<unsigned long>{4545});
}

// A listener of some other process on the port is not the child's.
TEST(WhisperListenerTest, TellsTheChildsListenerFromAnotherProcesss) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    ChildProcess child({"/bin/sleep", "30"}, false);
    EXPECT_FALSE(listenerBelongsTo(port, child.pid()));
    EXPECT_TRUE(listenerBelongsTo(port, getpid()));
    close(fd);
    EXPECT_FALSE(listenerBelongsTo(port, getpid()));
}

}  // namespace
}  // namespace nuvrel
