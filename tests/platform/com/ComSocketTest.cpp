// Local sockets in folders of any depth (a path longer than a socket address holds is reached
// through a descriptor of its folder, which is closed again), and sockets whose descriptor the
// program took back.

#include "ComFixture.h"
#include "ComSocket.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class ComSocketTest : public ComTest {};

TEST_F(ComSocketTest, LocalSocketsListenAndConnectAtAnyDepth)
{
    struct Case {
        const char* Name;
        size_t Depth;   // characters of folder names below the runtime folder
    } cases[] = {{"short path", 8}, {"just past an address", 100}, {"far past an address", 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = RuntimeDir;
        for (size_t left = c.Depth; left > 0; left -= std::min<size_t>(left, 200))
            dir += "/" + std::string(std::min<size_t>(left, 200), 'f');
        std::filesystem::create_directories(dir);
        std::string path = dir + "/srv-1.sock";
        size_t before = OpenDescriptors();
        {
            TSocket listener = ListenLocal(path);
            ASSERT_TRUE(listener.Valid());
            EXPECT_TRUE(std::filesystem::is_socket(path));
            TSocket client = ConnectLocal(path, 1000);
            EXPECT_TRUE(client.Valid());
            EXPECT_EQ(OpenDescriptors(), before + 2);
        }
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST_F(ComSocketTest, ALongPathInAMissingFolderHasNobodyListening)
{
    std::string path = RuntimeDir + "/" + std::string(150, 'm') + "/srv-1.sock";
    bool timedOut = true;
    EXPECT_FALSE(ConnectLocal(path, 1000, &timedOut).Valid());
    EXPECT_FALSE(timedOut);
    EXPECT_THROW(ListenLocal(path), EOleSysError);
}

} // namespace

// A descriptor the program closed behind the socket's back and reopened on a file of its own is
// neither used nor closed by the socket.
TEST(ComSocketIdentityTest, ASocketLeavesADescriptorThatIsNoLongerItsOwnAlone)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    int own = -1;
    {
        TSocket s(fds[0]);
        EXPECT_TRUE(s.Owned());
        ::close(fds[0]);
        own = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(own, fds[0]);   // the lowest free number: the socket's
        EXPECT_FALSE(s.Owned());
    }
    EXPECT_EQ(::fcntl(own, F_GETFD), FD_CLOEXEC) << "the program's file was closed";
    ::close(own);
}
