#include "PostProcess/Additional/BundleCache.h"
#include "Foundation/Bundle.h"
#include <QDateTime>
#include <QFileInfo>
#include <list>
#include <mutex>
#include <utility>

namespace BundleCache {

namespace {

// Every paper, overlay and texture of the catalogue at one thumbnail size fits, with the preview
// textures of the entries looked at last: about one 24-megapixel picture, which the process holds
// for good once it is full.
constexpr size_t kMaxBytes = size_t(96) << 20;

struct Entry {
    QString key;
    std::shared_ptr<const void> value;
    size_t bytes;
};

std::mutex s_lock;
std::list<Entry> s_entries; // most recently used first
size_t s_bytes = 0;

} // namespace

void clear()
{
    std::list<Entry> gone;
    std::lock_guard l(s_lock);
    gone.swap(s_entries);
    s_bytes = 0;
}

void shrink(size_t largest, size_t total)
{
    std::list<Entry> gone;
    std::lock_guard l(s_lock);
    for (auto it = s_entries.begin(); it != s_entries.end();) {
        const auto next = std::next(it);
        if (it->bytes > largest) {
            s_bytes -= it->bytes;
            gone.splice(gone.end(), s_entries, it);
        }
        it = next;
    }
    while (s_bytes > total && !s_entries.empty()) {
        s_bytes -= s_entries.back().bytes;
        gone.splice(gone.end(), s_entries, std::prev(s_entries.end()));
    }
}

namespace detail {

QString keyOf(const QString& key, const Files& files)
{
    // Two resources folders never share a picture, nor two versions of a file.
    QString k = Bundle::resourcesPath() + QLatin1Char('\n') + key;
    for (const auto& [name, type] : files) {
        const QString path = Bundle::pathForResource(name, type);
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        k += QStringLiteral("\n%1 %2 %3").arg(path).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    return k;
}

std::shared_ptr<const void> find(const QString& k)
{
    std::lock_guard l(s_lock);
    for (auto it = s_entries.begin(); it != s_entries.end(); ++it)
        if (it->key == k) {
            s_entries.splice(s_entries.begin(), s_entries, it);
            return s_entries.front().value;
        }
    return nullptr;
}

void insert(const QString& k, std::shared_ptr<const void> value, size_t bytes)
{
    if (bytes > kMaxBytes) return;
    std::list<Entry> gone; // released outside the lock
    std::lock_guard l(s_lock);
    for (auto it = s_entries.begin(); it != s_entries.end(); ++it)
        if (it->key == k) {
            s_bytes -= it->bytes;
            gone.splice(gone.end(), s_entries, it);
            break;
        }
    s_entries.push_front({k, std::move(value), bytes});
    s_bytes += bytes;
    while (s_bytes > kMaxBytes && s_entries.size() > 1) {
        s_bytes -= s_entries.back().bytes;
        gone.splice(gone.end(), s_entries, std::prev(s_entries.end()));
    }
}

} // namespace detail

} // namespace BundleCache
