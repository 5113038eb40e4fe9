// The effect strip as a user meets it after putting a 24-megapixel picture into the editor: the
// time until every thumbnail of the columns on screen is shown, and until every thumbnail of the
// Effects tab is rendered while the user pages through the strip (each page waited for before the
// next); and meanwhile the longest stall of the main thread, measured by a 2 ms timer that notes
// how late it fires. Anchor: a warm copy of the picture. Runs on the offscreen platform with the
// built bundle ($LUMIVANE_RESOURCES, which scripts/bench sets).
#include "Anchors.h" // first: libvips' headers use a name that Qt defines as a keyword
#include "Additional/Controls/LVWindow.h"
#include "BenchSupport.h"
#include "LVDocumentController/LVDocumentController.h"
#include "PostProcess/PostProcess.h"
#include "QDTableView/QDTableView.h"
#include "QDTableView/QDTableViewCell.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "SelectPostProcessViewController/SelectPostProcessViewController.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <ctime>
#include <functional>

namespace {

// How late a 2 ms timer fires at worst: the longest time the main thread did not get back to its
// event loop. Beside it, the most processor time the main thread itself used between two ticks:
// on a shared machine a long stall with little of it is the thread waiting for a core (the
// renders' workers run beside it), not work done on it.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed(), cpu = threadCpuNs();
            m_worst = std::max(m_worst, now - m_last - 2'000'000);
            m_worstBusy = std::max(m_worstBusy, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worst = m_worstBusy = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return double(m_worst) * 1e-6; }
    double worstBusyMs() const { return double(m_worstBusy) * 1e-6; }

private:
    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_worst = 0, m_lastCpu = 0, m_worstBusy = 0;
};

struct Editor {
    QTemporaryDir dir;
    QuillmereViewController* window = nullptr;
    SelectPostProcessViewController* browser = nullptr;
    QDTableView* strip = nullptr;
    ImagePtr picture = BenchSupport::gradientPicture(BenchSupport::kWidth, BenchSupport::kHeight);

    Editor()
    {
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(Qt::gray);
        const QString path = dir.filePath("start.png");
        small.save(path);
        LVDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
        window = LVDocumentController::currentDocumentController();
        if (!window) return;
        if (LVWindow* w = window->window()) w->resize(1400, 900);
        settle();
        browser = window->selectPostProcessViewController();
        strip = browser ? browser->postProcessesTableView() : nullptr;
    }
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static bool shown(PostProcess* e) { return e->has_custom_preview_file() || e->previewImage(); }

    // Every column inside the visible part of the strip has its cell and that cell's thumbnail.
    // Checked after every event the main thread handles, so it looks only at the columns near
    // the visible part and takes the column count from the caller: the check must not become
    // the main thread's work it measures.
    bool visibleShown(int64_t columns) const
    {
        const int left = strip->clipOriginX(), right = left + strip->clipWidth();
        const int w = SelectPostProcessViewController::kEffectColumnWidth;
        const int64_t from = std::max<int64_t>(0, left / w - 1), to = std::min<int64_t>(columns, right / w + 2);
        for (int64_t i = from; i < to; ++i) {
            const QRect f = strip->frameForCellAtIndex(i);
            if (f.right() < left || f.left() >= right) continue;
            auto* cell = qobject_cast<QDTableViewCell*>(strip->viewWithTag(QDTableView::kFirstTag + i));
            if (!cell || !cell->postProcess() || !shown(cell->postProcess())) return false;
        }
        return true;
    }

    static void waitFor(const std::function<bool()>& done)
    {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // A different picture of the same size each time, so that every thumbnail renders anew.
    ImagePtr nextPicture()
    {
        picture = BenchSupport::gradientPicture(BenchSupport::kWidth, BenchSupport::kHeight);
        return picture;
    }
};

Editor& editor()
{
    static Editor e;
    return e;
}

double g_visibleMs = 0, g_allMs = 0, g_stallMs = 0, g_busyMs = 0, g_installMs = 0;

void StripAfterInstall(benchmark::State& state)
{
    Editor& ed = editor();
    if (!ed.strip) {
        state.SkipWithError("the editor did not open");
        return;
    }
    StallWatch watch;
    int64_t columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ImagePtr next = ed.nextPicture();
        ed.strip->setClipOriginX(0, false);
        Editor::settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        watch.start();
        // The way a picture the user opens is installed.
        ed.window->openNewImage(next, QStringLiteral("picture.jpg"));
        g_installMs = double(t.nsecsElapsed()) * 1e-6;
        columns = ed.browser->numberOfColumns();
        Editor::waitFor([&] { return ed.visibleShown(columns); });
        g_visibleMs = double(t.nsecsElapsed()) * 1e-6;
        // The user pages through the strip, waiting for each page's thumbnails.
        const int page = std::max(1, ed.strip->clipWidth() / SelectPostProcessViewController::kEffectColumnWidth);
        for (int64_t first = page; first < columns; first += page) {
            ed.strip->setClipOriginX(int(first * SelectPostProcessViewController::kEffectColumnWidth), false);
            Editor::waitFor([&] { return ed.visibleShown(columns); });
        }
        g_allMs = double(t.nsecsElapsed()) * 1e-6;
        watch.stop();
        g_stallMs = watch.worstMs();
        g_busyMs = watch.worstBusyMs();
    }
    state.counters["columns"] = double(columns);
    state.counters["visible_shown_ms"] = g_visibleMs;
    state.counters["all_rendered_ms"] = g_allMs;
    state.counters["longest_main_thread_stall_ms"] = g_stallMs;
    state.counters["most_main_thread_cpu_in_a_stall_ms"] = g_busyMs;
    state.counters["install_call_ms"] = g_installMs;
}
BENCHMARK(StripAfterInstall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WarmCopy(benchmark::State& state)
{
    const ImagePtr& p = editor().picture;
    Anchors::warmCopy(state, p->data(), p->byteCount());
}
BENCHMARK(WarmCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES"))
        qputenv("LUMIVANE_RESOURCES", QDir(QCoreApplication::applicationDirPath() + "/../Resources").absolutePath().toUtf8());
    Anchors::compare("StripAfterInstall/iterations:1/real_time", "WarmCopy", "all thumbnails of the Effects tab");
    const int rc = Anchors::run(argc, argv);
    std::printf("\nvisible columns shown %.0f ms, Effects tab rendered %.0f ms, longest main-thread stall %.1f ms "
                "(at most %.1f ms of it the main thread's own processor time; the editor's picture-install call "
                "itself %.1f ms)\n",
                g_visibleMs, g_allMs, g_stallMs, g_busyMs, g_installMs);
    LVDocumentController::sharedDocumentController().closeAllDocuments();
    return rc;
}
