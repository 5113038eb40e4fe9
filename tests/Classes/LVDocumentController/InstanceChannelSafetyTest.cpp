// The hand-over socket against other users and hostile peers, and the lock that keeps a second
// editor from writing the same preset files.
#include "Classes/LVDocumentController/HandOver.h"
#include "LVDocumentController/LVEditorLock.h"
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
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills a socket address for a file system path. The structure starts zeroed and at most
// sizeof(sun_path) - 1 bytes are copied, so the path stays terminated; a longer one is cut short.
sockaddr_un addressOf(const QString& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, QFile::encodeName(path).constData(), sizeof(a.sun_path) - 1);
    return a;
}

// A peer as a hostile program would be: a bare connection that sends only what it is told to.
int rawConnect(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = addressOf(path);
    // The caller owns the returned descriptor. The kernel completes a Unix socket connection as
    // soon as it is in the listener's backlog, so success does not mean that the editor has
    // accepted it.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Asks without waiting whether the other side has hung up. An open, silent connection makes poll
// return 0, so the answer is false; after a close, poll reports the socket readable and recv gives
// 0 or an error.
bool closedByServer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Creates a file with a picture's name but no picture data. That is enough here, as the channel
// accepts such files without looking at their contents.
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
    // Owner-only access, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = LVInstanceChannel::defaultName();
    // The variable belongs to the whole process, so it is put back before the check and later
    // tests see the old value.
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(QFileInfo(name).absolutePath(), runtime.path());
}

TEST(InstanceChannelSafety, PathsGoOnlyToAndComeOnlyFromTheSameUser)
{
    QTemporaryDir dir;
    const QString file = picture(dir, "a.png");
    LVInstanceChannel running(dir.filePath("socket"));
    int calls = 0;
    // The handler runs in this thread's event loop, which HandOver::send keeps turning, so a plain
    // counter is enough.
    ASSERT_TRUE(running.listen([&](const QStringList&) { ++calls; }));

    // A listener that takes only another user's peers refuses ours...
    running.setPeerUserId(::geteuid() + 1);
    LVInstanceChannel sender(dir.filePath("socket"));
    EXPECT_FALSE(HandOver::send(sender, {file}, 500));
    EXPECT_EQ(calls, 0);

    // ...and a sender that expects another user sends nothing to ours.
    running.setPeerUserId(::geteuid());
    sender.setPeerUserId(::geteuid() + 1);
    EXPECT_FALSE(HandOver::send(sender, {file}, 500));
    EXPECT_EQ(calls, 0);

    sender.setPeerUserId(::geteuid());
    // With the ids matching again the same two objects succeed, so the refusals above came from
    // the user check alone.
    EXPECT_TRUE(HandOver::send(sender, {file}, 500));
    EXPECT_EQ(calls, 1);
}

TEST(InstanceChannelSafety, ASocketTakenByAnotherUserReceivesNoPaths)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a second user can only be played by the superuser";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString path = dir.filePath("socket");
    const QString file = picture(dir, "a.png");
    // Two pipes from the child: ready tells whether it is listening, report carries the number of
    // bytes it was sent.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The squatter: another user listening on the editor's socket name first.
        int received = -1;
        // The group has to change first: once the superuser id is given up, setgid is no longer
        // permitted.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un a = addressOf(path);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd, 4) == 0) {
                // From here on 0 means listening but nothing received, while -1 stands for a
                // set-up that failed.
                received = 0;
                (void)!::write(ready[1], "r", 1);
                pollfd p{fd, POLLIN, 0};
                // The waits are limited, so the child ends even if the sender never connects or
                // never hangs up.
                if (::poll(&p, 1, 3000) > 0) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    char buf[4096];
                    pollfd q{c, POLLIN, 0};
                    ssize_t n;
                    while (::poll(&q, 1, 1000) > 0 && (n = ::read(c, buf, sizeof(buf))) > 0) received += int(n);
                }
            }
        }
        // The parent blocks on this pipe, so a failure has to be announced as well.
        if (received < 0) (void)!::write(ready[1], "x", 1);
        (void)!::write(report[1], &received, sizeof(received));
        ::_exit(0);
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ASSERT_EQ(r, 'r');
    LVInstanceChannel sender(path);
    // Called directly instead of through HandOver: the listener is another process and does not
    // need this thread's event loop.
    EXPECT_FALSE(sender.sendToRunningInstance({file}, 1000));
    int received = -1;
    ASSERT_EQ(::read(report[0], &received, sizeof(received)), ssize_t(sizeof(received)));
    ::waitpid(child, nullptr, 0);
    // The sender may have connected, but it must have noticed the foreign user before writing a
    // single byte.
    EXPECT_EQ(received, 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

TEST(InstanceChannelSafety, ListeningStartsAgainAfterTheEditorRanOutOfFileDescriptors)
{
    QTemporaryDir dir;
    const QString file = picture(dir, "a.png");
    LVInstanceChannel running(dir.filePath("socket"));
    // Short, so that several attempts to listen again fit into the three seconds allowed below.
    running.setRelistenInterval(50);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { received = files; }));

    // Every descriptor taken: the next connection cannot be accepted.
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // Created while descriptors are still to be had; connecting it later needs no further one in
    // this process.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    int highest = client;
    // The entries "." and ".." convert to 0 and do not affect the maximum. The folder's own
    // descriptor is counted too, and closing it leaves a gap.
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
        ::closedir(d);
    }
    rlimit tight = saved;
    // The limit is one above the highest permitted number. With 20 as the highest, a limit of 21
    // allows 0 to 20, and the loop below fills the gaps among them until open fails.
    tight.rlim_cur = rlim_t(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    const sockaddr_un a = addressOf(dir.filePath("socket"));
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    // The failed accept makes the channel stop listening, which is the state it has to recover
    // from.
    TestSupport::spinUntil([&] { return !running.isListening(); }, 1000);
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(client);
    // Checked only now because a failed ASSERT leaves the function at once, which would keep the
    // lowered limit and the fillers for the tests that follow.
    ASSERT_TRUE(connected);

    EXPECT_TRUE(TestSupport::spinUntil([&] { return running.isListening(); }, 3000));
    LVInstanceChannel sender(dir.filePath("socket"));
    // A real hand-over shows that connections are accepted again, which isListening alone would
    // not prove.
    EXPECT_TRUE(HandOver::send(sender, {file}, 1000));
    EXPECT_EQ(received, QStringList{file});
}

TEST(InstanceChannelSafety, IdleConnectionsAreFewAndClosedInTime)
{
    QTemporaryDir dir;
    const QString file = picture(dir, "a.png");
    LVInstanceChannel running(dir.filePath("socket"));
    running.setIdleTimeout(400);
    int calls = 0;
    ASSERT_TRUE(running.listen([&](const QStringList&) { ++calls; }));

    std::vector<int> idle;
    // Three times as many as the editor takes. They all connect, because those beyond its maximum
    // wait in the kernel's backlog.
    for (int i = 0; i < 3 * LVInstanceChannel::kMaxConnections; ++i) idle.push_back(rawConnect(dir.filePath("socket")));
    ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
    // Half a message, then silence.
    ASSERT_EQ(::write(idle.front(), "/tmp/half", 9), 9);
    // The editor forgets a connection a moment after it closes it: both are waited for, and the
    // most it held at once is watched all along.
    int most = 0;
    EXPECT_TRUE(TestSupport::spinUntil(
        [&] {
            most = std::max(most, running.openConnections());
            return std::all_of(idle.begin(), idle.end(), closedByServer) && running.openConnections() == 0;
        },
        3000));
    // Without this, an editor that never accepted anything would meet the upper bound as well.
    EXPECT_GT(most, 0);
    EXPECT_LE(most, LVInstanceChannel::kMaxConnections);
    for (int fd : idle) ::close(fd);
    EXPECT_EQ(calls, 0);

    LVInstanceChannel sender(dir.filePath("socket"));
    EXPECT_TRUE(HandOver::send(sender, {file}, 1000));
    EXPECT_EQ(calls, 1);
}

TEST(InstanceChannelSafety, AHandOverNobodyTookIsNotCountedAsDelivered)
{
    QTemporaryDir dir;
    const QString file = picture(dir, "a.png");
    LVInstanceChannel running(dir.filePath("socket"));
    // Far longer than the test takes, so the held connections are not dropped for being idle and
    // really block the sender.
    running.setIdleTimeout(60000);
    int calls = 0;
    ASSERT_TRUE(running.listen([&](const QStringList&) { ++calls; }));
    // Another program of the same user holds every connection the editor takes.
    std::vector<int> held;
    for (int i = 0; i < LVInstanceChannel::kMaxConnections; ++i) held.push_back(rawConnect(dir.filePath("socket")));
    // Connecting succeeds before the editor accepts, so the test waits until it has actually taken
    // them.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return running.openConnections() == LVInstanceChannel::kMaxConnections; }, 3000));

    LVInstanceChannel sender(dir.filePath("socket"));
    // The sender can still connect through the backlog, but no answer comes within its second, and
    // only an answer counts as delivery.
    EXPECT_FALSE(HandOver::send(sender, {file}, 1000));
    EXPECT_EQ(calls, 0);

    // Once they are let go, the next hand-over is taken and said to be.
    for (int fd : held) ::close(fd);
    ASSERT_TRUE(TestSupport::spinUntil([&] { return running.openConnections() == 0; }, 3000));
    EXPECT_TRUE(HandOver::send(sender, {file}, 1000));
    EXPECT_EQ(calls, 1);
}

TEST(InstanceChannelSafety, WithoutARuntimeFolderTheSocketGoesToAPrivateFolderOfTheUsersOwn)
{
    // XDG_RUNTIME_DIR unset, and the folder Qt falls back to, <temp>/runtime-<user>, already taken:
    // by another user's folder, or (for a test not run as the superuser) by something not a folder.
    QTemporaryDir temp;
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const QString squatted = temp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name));
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(squatted));
        ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(squatted).constData(), 0700);
    } else {
        QFile f(squatted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // Qt takes its temporary folder from TMPDIR, so this leads the fallback to the occupied name.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString name = LVInstanceChannel::defaultName();
    qputenv("TMPDIR", savedTemp);
    if (savedRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", savedRuntime);

    ASSERT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.startsWith(temp.path()));
    struct stat folder {};
    // lstat does not follow links, so a link to a folder elsewhere would fail the folder check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    // The mask keeps the group and other bits: 0700 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(folder.st_mode & 077, 0u);
    // A second start reaches the first there.
    const QString file = picture(temp, "a.png");
    LVInstanceChannel running(name);
    QStringList received;
    ASSERT_TRUE(running.listen([&](const QStringList& files) { received = files; }));
    EXPECT_TRUE(HandOver::send(LVInstanceChannel(name), {file}, 1000));
    EXPECT_EQ(received, QStringList{file});
}

TEST(InstanceChannelSafety, OnlyReadablePictureFilesAndAFewHundredPathsAreTaken)
{
    QTemporaryDir dir;
    const QString jpeg = picture(dir, "a.jpg");
    const QString text = picture(dir, "notes.txt");
    QDir(dir.path()).mkdir("folder.png");
    ::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600);
    QFile::link(jpeg, dir.filePath("link.jpg"));
    const QByteArray message = LVInstanceChannel::messageForFiles(
        {jpeg, text, dir.filePath("folder.png"), dir.filePath("pipe.png"), dir.filePath("link.jpg"), "/dev/zero"});
    // The text file is refused for its name, the folder and the pipe for not being regular files
    // although they are called .png. The link leads to a regular file and is returned under its
    // own path.
    EXPECT_EQ(LVInstanceChannel::filesFromMessage(message), (QStringList{jpeg, dir.filePath("link.jpg")}));

    QStringList many;
    // The same path repeated: duplicates are not merged, so the result is cut at the maximum and
    // does not shrink to one.
    for (int i = 0; i < 1000; ++i) many << jpeg;
    EXPECT_EQ(LVInstanceChannel::filesFromMessage(LVInstanceChannel::messageForFiles(many)).size(),
              LVInstanceChannel::kMaxPathsPerMessage);
}

TEST(EditorLock, ASecondEditorIsRefusedWhileTheFirstRuns)
{
    QTemporaryDir dir;
    std::unique_ptr<QLockFile> first = acquireEditorLock(dir.path());
    ASSERT_TRUE(first && first->isLocked());
    // The lock is refused even within one process, and refusal is a null pointer.
    EXPECT_FALSE(acquireEditorLock(dir.path()));
    first.reset();
    std::unique_ptr<QLockFile> again = acquireEditorLock(dir.path());
    ASSERT_TRUE(again && again->isLocked());
    again.reset();

    // An editor that was killed leaves its lock behind; the next one takes it over.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, which runs no destructors, so the lock file remains with
        // the id of a process that is gone.
        std::unique_ptr<QLockFile> held = acquireEditorLock(dir.path());
        ::_exit(held && held->isLocked() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Makes sure that a lock was really left behind; otherwise the next call would merely take a
    // free one.
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("editor.lock")));
    std::unique_ptr<QLockFile> afterKill = acquireEditorLock(dir.path());
    EXPECT_TRUE(afterKill && afterKill->isLocked());
}

} // namespace
