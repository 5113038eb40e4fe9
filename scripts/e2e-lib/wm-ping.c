/* Measures how long a window takes to answer, as a window manager finds out: it sends the window
 * _NET_WM_PING every 20 ms and notes how long each answer takes (an answer that has not come yet
 * counts from when its ping went out). Once the file named by its second argument exists, it waits
 * for the answer to one more ping sent after that, then prints two figures in milliseconds: the
 * longest wait for an answer, and the most work the editor did before an answer.
 *
 * On a busy machine the first figure mostly measures the machine: the X server, this program and
 * the editor all wait for a processor, and the editor's main thread waits for the X server's replies.
 * The second counts, while a ping is unanswered, only the time the editor's main thread (PID, the
 * process's first thread) ran on a processor: the work it did instead of answering.
 * Usage: wm-ping WINDOW-ID STOP-FILE PID
 * Needs a display without a window manager: the answers reach the root window. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

static char sched_path[64];

/* How long the main thread has run on a processor, in ms, from the scheduler's count. */
static long ran_ms(void)
{
    unsigned long long ran = 0;
    FILE* f = fopen(sched_path, "r");
    if (!f) return 0;
    if (fscanf(f, "%llu", &ran) != 1) ran = 0;
    fclose(f);
    return (long)(ran / 1000000ULL);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: wm-ping WINDOW-ID STOP-FILE PID\n");
        return 2;
    }
    snprintf(sched_path, sizeof sched_path, "/proc/%s/task/%s/schedstat", argv[3], argv[3]);
    FILE* probe = fopen(sched_path, "r");
    if (!probe) {
        fprintf(stderr, "wm-ping: cannot read %s\n", sched_path);
        return 2;
    }
    fclose(probe);
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    Window root = DefaultRootWindow(d);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False), ping = XInternAtom(d, "_NET_WM_PING", False);
    /* Qt sends its answers to the root window for clients that select structure changes there. */
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    long longest = 0, sent_at = 0, serial = 0, answered = 0, pings = 0, answers = 0, last = 0;
    /* The main thread's processor time when the ping in flight went out, and the most it used
     * while a ping waited. */
    long ran_at_send = 0, held = 0;
    struct stat st;
    for (;;) {
        long t = now_ms();
        if (!last && stat(argv[2], &st) == 0) last = serial + 1;
        if (last && answered >= last) break;
        if (last && t - sent_at > 60000) break;
        if (answered == serial) {
            XEvent e = {0};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long)ping;
            e.xclient.data.l[1] = ++serial; /* the timestamp slot carries our serial */
            e.xclient.data.l[2] = (long)w;
            XSendEvent(d, w, False, NoEventMask, &e);
            XFlush(d);
            sent_at = t;
            ran_at_send = ran_ms();
            ++pings;
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == protocols && (Atom)e.xclient.data.l[0] == ping &&
                e.xclient.data.l[1] == serial) {
                answered = serial;
                ++answers;
                if (now_ms() - sent_at > longest) longest = now_ms() - sent_at;
                if (ran_ms() - ran_at_send > held) held = ran_ms() - ran_at_send;
            }
        }
        if (answered != serial && t - sent_at > longest) longest = t - sent_at;
        usleep(answered == serial ? 20000 : 2000);
    }
    if (answered != serial && ran_ms() - ran_at_send > held) held = ran_ms() - ran_at_send;
    printf("%ld %ld\n", longest, held);
    fprintf(stderr, "wm-ping: %ld pings, %ld answers, longest wait %ld ms, longest work before an answer %ld ms\n",
            pings, answers, longest, held);
    XCloseDisplay(d);
    return answers > 0 ? 0 : 1;
}
