#pragma once
// Bundle pictures decoded, and resampled, once per file and size. The strip renders every entry's
// thumbnail again whenever the picture changes, at the same sizes, and a paper or overlay read
// anew each time costs more than the thumbnail itself. What is kept is immutable and shared; the
// least recently used entries go once the kept pictures pass a fixed number of bytes.
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace BundleCache {

// The bundle files (name, type) a kept picture may be read from: a file that changes, appears
// or goes makes the picture read again.
using Files = std::vector<std::pair<QString, QString>>;

// Every kept picture goes.
void clear();
// Kept pictures of more than `largest` bytes each go (the full-size ones a render read), then the
// least recently used until the rest holds no more than `total`: the small ones the strip and
// the previews read again and again stay.
void shrink(size_t largest, size_t total);

namespace detail {
QString keyOf(const QString& key, const Files& files);
std::shared_ptr<const void> find(const QString& key);
void insert(const QString& key, std::shared_ptr<const void> value, size_t bytes);
}

// The picture kept under `key` for `files`, or else what `make` answers, which is kept unless it
// is nothing; `bytes` tells its size.
template <class T>
std::shared_ptr<const T> get(const QString& key, const Files& files, const std::function<std::shared_ptr<const T>()>& make,
                             const std::function<size_t(const T&)>& bytes)
{
    const QString k = detail::keyOf(key, files);
    if (auto kept = detail::find(k)) return std::static_pointer_cast<const T>(kept);
    std::shared_ptr<const T> made = make();
    if (made) detail::insert(k, made, bytes(*made));
    return made;
}

} // namespace BundleCache
