// The hand-over socket against other users.
#include "LVDocumentController/LVInstanceChannel.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, QFile::encodeName(path).constData(), sizeof(a.sun_path) - 1);
    return a;
}

QString picture(const QTemporaryDir& dir, const QString& name)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write("picture");
    return dir.filePath(name);
}

TEST(InstanceChannelSafety, TheSocketLivesInTheUsersPrivateRuntimeFolder)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = LVInstanceChannel::defaultName();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(QFileInfo(name).absolutePath(), runtime.path());
}

TEST(InstanceChannelSafety, PathsGoOnlyToAndComeOnlyFromTheSameUser)
{
    QTemporaryDir dir;
    const QString file = picture(dir, "a.png");
    LVInstanceChannel running(dir.filePath("socket"));
    int calls = 0;
    ASSERT_TRUE(running.listen([&](const QStringList&) { ++calls; }));

    // A listener that takes only another user's peers refuses ours...
    running.setPeerUserId(::geteuid() + 1);
    LVInstanceChannel sender(dir.filePath("socket"));
    sender.sendToRunningInstance({file}, 500);
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 0);

    // ...and a sender that expects another user sends nothing to ours.
    running.setPeerUserId(::geteuid());
    sender.setPeerUserId(::geteuid() + 1);
    EXPECT_FALSE(sender.sendToRunningInstance({file}, 500));
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 0);

    sender.setPeerUserId(::geteuid());
    EXPECT_TRUE(sender.sendToRunningInstance({file}, 500));
    EXPECT_TRUE(TestSupport::spinUntil([&] { return calls == 1; }, 3000));
}

TEST(InstanceChannelSafety, ASocketTakenByAnotherUserReceivesNoPaths)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a second user can only be played by the superuser";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString path = dir.filePath("socket");
    const QString file = picture(dir, "a.png");
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The squatter: another user listening on the editor's socket name first.
        int received = -1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un a = addressOf(path);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd, 4) == 0) {
                received = 0;
                (void)!::write(ready[1], "r", 1);
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 3000) > 0) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    char buf[4096];
                    pollfd q{c, POLLIN, 0};
                    ssize_t n;
                    while (::poll(&q, 1, 1000) > 0 && (n = ::read(c, buf, sizeof(buf))) > 0) received += int(n);
                }
            }
        }
        if (received < 0) (void)!::write(ready[1], "x", 1);
        (void)!::write(report[1], &received, sizeof(received));
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ASSERT_EQ(r, 'r');
    LVInstanceChannel sender(path);
    EXPECT_FALSE(sender.sendToRunningInstance({file}, 1000));
    int received = -1;
    ASSERT_EQ(::read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(received, 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

} // namespace
