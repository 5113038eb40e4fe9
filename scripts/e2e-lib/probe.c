/* Asks the editor's widget probe one question and prints its answer.
   Usage: probe SOCKET QUERY   (QUERY: widgets | idle). Exit status 2 when the editor does not answer. */
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: probe SOCKET QUERY\n");
        return 1;
    }
    struct sockaddr_un addr = {.sun_family = AF_UNIX};
    if (strlen(argv[1]) >= sizeof addr.sun_path) return 2;
    strcpy(addr.sun_path, argv[1]);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || connect(s, (struct sockaddr*)&addr, sizeof addr) != 0) return 2;
    char query[80];
    int n = snprintf(query, sizeof query, "%s\n", argv[2]);
    if (n <= 0 || (size_t)n >= sizeof query || write(s, query, (size_t)n) != n) return 2;
    char buf[65536];
    for (;;) {
        /* An editor that stops answering fails the question, not the whole check's wait. */
        struct pollfd p = {.fd = s, .events = POLLIN};
        if (poll(&p, 1, 20000) <= 0) return 2;
        ssize_t got = read(s, buf, sizeof buf);
        if (got < 0) return 2;
        if (got == 0) break;
        if (fwrite(buf, 1, (size_t)got, stdout) != (size_t)got) return 2;
    }
    close(s);
    return 0;
}
